/*
 * Asks the Cloud Resource Manager, with a bearer token, for the account's active projects and for
 * one project's serviceusage.services.use permission. Each call builds its address from
 * base_address and sends it through rm_send. The answer then splits three ways: transport failures
 * go to transport_failure, non-200 statuses to rm_read_refusal, and 200 bodies to the page or
 * permission reader. Listing pages chain through nextPageToken and stop at the page, project and
 * time limits. Server text passes through the server_checks cleaners before it is kept.
 */
#include "oauth/resource_manager.h"

#include <nlohmann/json.hpp>

#include "net/http_post.h"
#include "net/url_text.h"
#include "oauth/json_fields.h"
#include "oauth/server_checks.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view default_base = "https://cloudresourcemanager.googleapis.com";
constexpr std::string_view use_permission = "serviceusage.services.use";
constexpr std::size_t project_name_limit_bytes = 200;
constexpr std::size_t page_token_limit_bytes = 2048;
constexpr std::size_t activation_url_limit_bytes = 512;

std::string base_address() {
  const char* set = platform_env("LUMENHOLLOW_RESOURCE_MANAGER_URL");
  std::string base(set != nullptr && set[0] != '\0' ? std::string_view(set) : default_base);
  while (base.ends_with('/')) base.pop_back();
  return base;
}

// A body that is not JSON, or JSON other than an object, becomes an empty object, so callers can
// use find without further checks.
nlohmann::json parse_object(std::string_view body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

// Google names the address that turns the API on in an ErrorInfo detail's metadata.
std::string activation_url_of(const nlohmann::json& details) {
  if (!details.is_array()) return {};
  for (const nlohmann::json& detail : details) {
    // Only details whose reason is SERVICE_DISABLED are looked at. json_text_member gives empty
    // text when metadata is not an object, so such a detail is passed over.
    if (!detail.is_object() || json_text_member(detail, "reason") != "SERVICE_DISABLED") continue;
    auto metadata = detail.find("metadata");
    if (metadata == detail.end()) continue;
    std::string url = json_text_member(*metadata, "activationUrl");
    // The first https address of at most 512 bytes made only of visible ASCII is returned; later
    // details are not examined.
    if (url.starts_with("https://") && url.size() <= activation_url_limit_bytes &&
        server_token_is_clean(url)) {
      return url;
    }
  }
  return {};
}

bool service_disabled_in(const nlohmann::json& details) {
  if (!details.is_array()) return false;
  for (const nlohmann::json& detail : details) {
    if (detail.is_object() && json_text_member(detail, "reason") == "SERVICE_DISABLED") return true;
  }
  return false;
}

rm_result transport_failure(const http_reply& http) {
  rm_result result;
  // Any transport outcome other than unreachable counts as a server error.
  result.outcome = http.outcome == http_outcome::unreachable ? rm_outcome::unreachable
                                                             : rm_outcome::server_error;
  result.detail = http.detail;
  return result;
}

http_reply rm_send(std::string_view method, std::string url, std::string_view body,
                   std::string_view access_token, long timeout_seconds) {
  http_request request;
  request.method = method;
  request.url = std::move(url);
  request.body = body;
  request.content_type = "application/json";
  request.bearer = access_token;
  request.timeout_seconds = timeout_seconds;
  return http_send(request);
}

}  // namespace

bool project_id_is_valid(std::string_view id) {
  // For example, "my-proj-1" passes, "My-Proj" fails on its capitals and "abcde" fails on length;
  // the first character is not checked separately.
  if (id.size() < 6 || id.size() > 30) return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool rm_read_project_page(std::string_view body, std::vector<cloud_project>& projects,
                          std::string& next_page_token) {
  // Unlike parse_object's callers, a body that is not an object fails this page instead of reading
  // as empty.
  nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (!answer.is_object()) return false;
  // The token is replaced on every page, so an answer without one sets it empty and ends the
  // listing.
  next_page_token = json_text_member(answer, "nextPageToken");
  // The token is sent back in the next address, so one over 2048 bytes or holding bytes outside
  // visible ASCII fails the whole page.
  if (!next_page_token.empty() && (next_page_token.size() > page_token_limit_bytes ||
                                   !server_token_is_clean(next_page_token))) {
    return false;
  }
  auto listed = answer.find("projects");
  if (listed == answer.end()) return true;  // a page, or a whole listing, with none
  if (!listed->is_array()) return false;
  for (const nlohmann::json& entry : *listed) {
    // The limit is checked before each entry, so the total can reach exactly 500 and no more.
    if (projects.size() >= rm_project_limit) break;
    std::string id = json_text_member(entry, "projectId");
    if (!project_id_is_valid(id)) continue;
    std::string state = json_text_member(entry, "lifecycleState");
    // An entry without lifecycleState is kept. Any other state than ACTIVE is dropped, on top of
    // the filter in the request.
    if (!state.empty() && state != "ACTIVE") continue;
    std::string name = server_text_for_terminal(json_text_member(entry, "name"));
    // The name is cleaned first, then cut to 200 bytes on a UTF-8 boundary.
    projects.push_back({id, server_text_cut(std::move(name), project_name_limit_bytes)});
  }
  return true;
}

bool rm_read_use_permission(std::string_view body) {
  nlohmann::json answer = parse_object(body);
  auto granted = answer.find("permissions");
  if (granted == answer.end() || !granted->is_array()) return false;
  for (const nlohmann::json& permission : *granted) {
    // Only an exact string match counts. A missing or non-array permissions member means the
    // permission is not granted.
    if (permission.is_string() && permission.get_ref<const std::string&>() == use_permission) {
      return true;
    }
  }
  return false;
}

rm_result rm_read_refusal(long http_status, std::string_view body) {
  nlohmann::json answer = parse_object(body);
  auto found = answer.find("error");
  // A missing or non-object error member reads as an empty object, so message and details are
  // simply absent.
  nlohmann::json error =
      found != answer.end() && found->is_object() ? *found : nlohmann::json::object();
  nlohmann::json details = error.contains("details") ? error["details"] : nlohmann::json();
  rm_result result;
  // The words reach a terminal and the console: cleaned here, once.
  std::string message = server_text_for_terminal(json_text_member(error, "message"));
  // With no message, the detail falls back to the status, for example "HTTP status 500", cut like
  // the message to 200 bytes.
  result.detail = server_text_cut(
      message.empty() ? "HTTP status " + std::to_string(http_status) : message, 200);
  // A 403 counts as service_disabled only when some detail names SERVICE_DISABLED, and
  // activation_url may still be empty then. Other 403s and all 404s are denied. 401, 5xx and every
  // other status are server_error.
  if (http_status == 403 && service_disabled_in(details)) {
    result.outcome = rm_outcome::service_disabled;
    result.activation_url = activation_url_of(details);
  } else if (http_status == 403 || http_status == 404) {
    result.outcome = rm_outcome::denied;
  } else {
    result.outcome = rm_outcome::server_error;
  }
  return result;
}

rm_result rm_list_projects(std::string_view access_token, std::vector<cloud_project>& projects) {
  projects.clear();
  // One deadline covers every page, and each request gets what remains as its timeout. For
  // example, 30 seconds go to the first request and 22 to the next after a page that took 8.
  std::int64_t deadline = platform_now_seconds() + rm_listing_limit_seconds;
  std::string page_token;
  // Every way out of this loop reports ok with what was gathered. Only a failed request or an
  // unreadable page returns an error, and projects then keeps the pages read before it.
  for (int page = 0; page < rm_page_limit && projects.size() < rm_project_limit; ++page) {
    std::int64_t left = deadline - platform_now_seconds();
    if (left <= 0) break;  // what came so far is the listing
    std::string url = base_address() + "/v1/projects?filter=lifecycleState%3AACTIVE&pageSize=" +
                      std::to_string(rm_page_size);
    if (!page_token.empty()) url_add_param(url, "pageToken", page_token);
    http_reply http = rm_send("GET", std::move(url), {}, access_token, static_cast<long>(left));
    if (http.outcome != http_outcome::answered) return transport_failure(http);
    if (http.status != 200) return rm_read_refusal(http.status, http.body);
    if (!rm_read_project_page(http.body, projects, page_token)) {
      return {rm_outcome::server_error, "the project list is not in the described form", {}};
    }
    if (page_token.empty()) break;
  }
  return {rm_outcome::ok, {}, {}};
}

rm_result rm_check_use(std::string_view access_token, std::string_view project_id, bool& usable) {
  usable = false;
  // The id is checked before it goes into the path, so it can hold only letters, digits and
  // hyphens there.
  if (!project_id_is_valid(project_id)) return {rm_outcome::denied, "not a project id", {}};
  std::string url =
      base_address() + "/v1/projects/" + std::string(project_id) + ":testIamPermissions";
  std::string body = R"({"permissions":[")" + std::string(use_permission) + R"("]})";
  http_reply http = rm_send("POST", std::move(url), body, access_token, 0);
  if (http.outcome != http_outcome::answered) return transport_failure(http);
  if (http.status != 200) return rm_read_refusal(http.status, http.body);
  // A 200 answer is ok even without the permission; usable then stays false.
  usable = rm_read_use_permission(http.body);
  return {rm_outcome::ok, {}, {}};
}
