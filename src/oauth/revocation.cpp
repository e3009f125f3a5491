/*
 * Sends one token as a form to the client's revoke_uri and reads the answer. 200 confirms, and 400
 * with error invalid_token confirms as already gone. Any other answer yields a detail with the
 * status, plus the server's error code when that is a short visible-ASCII word.
 */
#include "oauth/revocation.h"

#include "net/http_post.h"
#include "net/url_text.h"
#include "oauth/json_fields.h"

namespace {

// The server's error code goes to standard error: only a short, visible-ASCII one is repeated.
constexpr std::size_t error_code_limit_bytes = 64;

bool plain_word(std::string_view text) {
  if (text.empty() || text.size() > error_code_limit_bytes) return false;
  for (char c : text) {
    // Bytes above 0x7E are refused whether char is signed or not, since negative ones fall under c
    // <= ' '.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

}  // namespace

revocation_result token_revoke(const oauth_client& client, std::string_view token) {
  secret_string form;
  url_add_param(form, "token", token);
  http_reply http = http_post_form(client.revoke_uri, form);

  revocation_result result;
  if (http.outcome != http_outcome::answered) {
    result.detail = http.detail;
    return result;
  }
  if (http.status == 200) {
    result.confirmed = true;
    return result;
  }
  std::string error = json_text_member(nlohmann::json::parse(http.body, nullptr, false), "error");
  if (http.status == 400 && error == "invalid_token") {
    result.confirmed = true;
    result.already_gone = true;
    return result;
  }
  result.detail = "HTTP status " + std::to_string(http.status);
  if (plain_word(error)) result.detail += ", " + error;
  return result;
}
