/*
 * Reads a token endpoint's JSON body into a token_reply or a failure kind. A 200 answer goes
 * through granted, which fills a scratch reply and copies it out only when every check passes. Any
 * other status maps the error member to a failure kind and sets a short detail for the user.
 */
#include "oauth/token_answer.h"

#include <nlohmann/json.hpp>

#include "oauth/json_fields.h"
#include "oauth/server_checks.h"

namespace {

// Servers that leave out expires_in: access tokens commonly live an hour.
constexpr std::int64_t default_token_lifetime_seconds = 3600;

// Any JSON number, held to the sane range; absent or not a number: the default.
std::int64_t lifetime_member(const nlohmann::json& answer, std::string_view name,
                             std::int64_t absent) {
  auto found = answer.find(name);
  if (found == answer.end() || !found->is_number()) return absent;
  // Unsigned values are compared before conversion, so one that does not fit int64_t never reaches
  // get<std::int64_t>; for example, 40000000 becomes 31536000.
  if (found->is_number_unsigned()) {
    return found->get<std::uint64_t>() > static_cast<std::uint64_t>(lifetime_limit_seconds)
               ? lifetime_limit_seconds
               : found->get<std::int64_t>();
  }
  // Fractions are truncated, so 3599.9 gives 3599. The comparison runs in double, so a huge or
  // infinite value is capped before any cast.
  if (found->is_number_float()) {
    double value = found->get<double>();
    if (!(value > 0)) return 0;  // NaN included
    if (value >= static_cast<double>(lifetime_limit_seconds)) return lifetime_limit_seconds;
    return static_cast<std::int64_t>(value);
  }
  // Remaining signed integers, negatives included, go through lifetime_clamp.
  return lifetime_clamp(found->get<std::int64_t>());
}

// Unlike a token, a scope may hold spaces (0x20), which separate its entries. Tabs, newlines, DEL
// and any non-ASCII byte fail, and an empty scope passes.
bool scope_is_clean(std::string_view scope) {
  if (scope.size() > token_limit_bytes) return false;
  for (unsigned char c : scope) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// On any failure only reply.detail changes, because everything is read into a local first.
oauth_failure granted(const nlohmann::json& answer, token_reply& reply) {
  token_reply read;
  read.access_token = json_secret_member(answer, "access_token");
  read.refresh_token = json_secret_member(answer, "refresh_token");
  read.id_token = json_secret_member(answer, "id_token");
  read.scope = json_text_member(answer, "scope");
  read.expires_in = lifetime_member(answer, "expires_in", default_token_lifetime_seconds);
  read.refresh_token_expires_in = lifetime_member(answer, "refresh_token_expires_in", 0);
  if (read.access_token.empty()) {
    reply.detail = "the answer holds no access token";
    return oauth_failure::server_error;
  }
  // Only tokens that are present are checked, so a missing refresh or ID token is allowed.
  for (const secret_string* token : {&read.access_token, &read.refresh_token, &read.id_token}) {
    if (!token->empty() && !server_token_is_clean(*token)) {
      reply.detail = "the answer holds a token that is not plain visible text";
      return oauth_failure::server_error;
    }
  }
  if (!scope_is_clean(read.scope)) {
    reply.detail = "the answer holds a scope that is not plain text";
    return oauth_failure::server_error;
  }
  reply = std::move(read);
  return oauth_failure::none;
}

}  // namespace

// With allow_exceptions false, a body that is not JSON yields a discarded value instead of
// throwing. Like an array or a scalar, it is replaced by an empty object, so later member lookups
// find nothing.
oauth_failure token_answer_read(long http_status, std::string_view body, token_reply& reply) {
  nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  json_wiped_on_exit wiped(answer);
  if (!answer.is_object()) {
    json_wipe(answer);  // an array may hold tokens too
    answer = nlohmann::json::object();
  }
  // Only 200 counts as a grant; any other status is read as a refusal.
  if (http_status == 200) return granted(answer, reply);

  std::string error = json_text_member(answer, "error");
  std::string description = json_text_member(answer, "error_description");
  // Detail is the error alone when there is no description, else "error: description", so error
  // invalid_grant with description "Token has been expired" gives "invalid_grant: Token has been
  // expired".
  reply.detail =
      server_text_cut(description.empty() ? error : error + ": " + description, detail_limit_bytes);
  // With both members empty, the detail names the status, e.g. "HTTP status 503".
  if (reply.detail.empty()) reply.detail = "HTTP status " + std::to_string(http_status);
  if (error == "invalid_grant") {
    std::string subtype = json_text_member(answer, "error_subtype");
    // For these subtypes, the detail becomes the help address only when it is https, within
    // detail_limit_bytes and visible ASCII; otherwise it is emptied.
    if (subtype == "invalid_rapt" || subtype == "rapt_required") {
      std::string help = json_text_member(answer, "error_uri");
      bool help_clean = help.starts_with("https://") && help.size() <= detail_limit_bytes &&
                        server_token_is_clean(help);
      reply.detail = help_clean ? help : std::string();
      return oauth_failure::reauth_required;
    }
    return oauth_failure::invalid_grant;
  }
  if (error == "invalid_client" || error == "unauthorized_client") {
    return oauth_failure::client_invalid;
  }
  return oauth_failure::server_error;
}
