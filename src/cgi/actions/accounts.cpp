// The accounts action: the login CLI's account list, every member checked and written anew, so
// nothing of the tool's output reaches the client unread.
#include "cgi/actions/actions.h"
#include "cgi/change_body.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/project_list.h"
#include "cgi/tool_answer.h"
#include "text/buf.h"
#include "text/fixed_text.h"
#include "text/json_reader.h"

namespace {

// More accounts than this on one node means the answer is not a list the page can show.
constexpr int account_list_limit = 100;
// The longest domain name there can be.
constexpr std::size_t domain_limit_bytes = 253;

using account_text = fixed_text<1024>;

// A Workspace domain as a word of letters, digits, dots and hyphens.
bool is_domain(std::string_view domain) {
  if (domain.empty() || domain.size() > domain_limit_bytes || domain.front() == '-' ||
      domain.front() == '.') {
    return false;
  }
  for (char c : domain) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

// The account's project, where it came from and its Workspace domain are extras beside the
// account: one out of form is written empty rather than failing the whole list.
bool account_write(const char* start, const char* end, buf& document) {
  account_text email;
  account_text scope;
  account_text project;
  account_text source;
  account_text domain;
  json_str_field(start, end, "email", email);
  json_str_field(start, end, "scope", scope);
  json_str_field(start, end, "project_id", project);
  json_str_field(start, end, "project_source", source);
  json_str_field(start, end, "hd", domain);
  if (!email_is_acceptable(email.view())) return false;
  if (!project_id_is_acceptable(project.view())) project.clear();
  if (!project_source_is_known(source.view())) source.clear();
  if (!is_domain(domain.view())) domain.clear();
  const std::int64_t refresh_expires_at = json_num_field(start, end, "refresh_expires_at");
  buf_adds(document, "{\"email\":");
  buf_json(document, email.c_str());
  buf_addf(document, ",\"has_refresh\":%s,\"expires_at\":%lld,\"scope\":",
           json_bool_field(start, end, "has_refresh", 0) ? "true" : "false",
           static_cast<long long>(json_num_field(start, end, "expires_at")));
  buf_json(document, scope.c_str());
  buf_adds(document, ",\"project_id\":");
  buf_json(document, project.c_str());
  buf_adds(document, ",\"project_source\":");
  buf_json(document, source.c_str());
  buf_adds(document, ",\"hd\":");
  buf_json(document, domain.c_str());
  buf_addf(document, ",\"refresh_expires_at\":%lld}",
           static_cast<long long>(refresh_expires_at > 0 ? refresh_expires_at : 0));
  return true;
}

// The list document from the tool's answer line, or false when the answer is not in its form.
bool account_list_write(const char* line, const char* end, buf& document) {
  account_text selected;
  json_str_field(line, end, "selected", selected);
  if (!selected.empty() && !email_is_acceptable(selected.view())) return false;
  buf_adds(document, "{\"ok\":true,\"selected\":");
  buf_json(document, selected.c_str());
  buf_adds(document, ",\"accounts\":");
  if (!object_list_write(json_find_key(line, end, "accounts"), end, account_list_limit, document,
                         account_write)) {
    return false;
  }
  buf_adds(document, "}\n");
  return true;
}

}  // namespace

int action_accounts() {
  buf output;
  const char* line = tool_answer(
      {"--list"}, output, {.error = error_accounts_failed, .detail = detail_accounts_failed});
  if (line == nullptr) return exit_failure;
  return list_respond(line, output, account_list_write, error_accounts_failed,
                      detail_accounts_form);
}
