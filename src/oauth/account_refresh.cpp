/*
 * Runs a refresh-token exchange for one stored account object and writes the results back into it,
 * turning a rejected refresh into a more specific failure where the stored dates allow. It also
 * reads out the stored access token when enough of its lifetime remains. Both measure the
 * account's stored end times against platform_now_seconds.
 */
#include "oauth/account_refresh.h"

#include "oauth/json_fields.h"
#include "oauth/server_checks.h"
#include "oauth/token_exchange.h"
#include "platform/platform.h"

oauth_failure account_refresh(nlohmann::json& account, const oauth_client& client,
                              std::string& detail) {
  token_reply reply;
  oauth_failure failure =
      token_refresh(client, json_secret_member(account, "refresh_token"), reply);
  std::int64_t now = platform_now_seconds();
  // On failure the account is left untouched and the exchange's detail is passed back.
  if (failure != oauth_failure::none) {
    detail = reply.detail;
    std::int64_t ends = json_int_member(account, "refresh_expires_at");
    bool ran_out = ends > 0 && expiry_clamp(ends, now) <= now;
    // Only a server rejection of a refresh is renamed: when refresh_expires_at is positive and,
    // through expiry_clamp, at or before now, it becomes grant_expired; other failures pass
    // through as they came.
    return failure == oauth_failure::refresh_rejected && ran_out ? oauth_failure::grant_expired
                                                                 : failure;
  }
  // Each std::string below is made for the document and moved into it: no copy is left behind.
  account["access_token"] = std::string(reply.access_token);
  // Stored as an absolute time: now 1000 and expires_in 3599 give expires_at 4599.
  account["expires_at"] = now + reply.expires_in;
  // The refresh token, scope and limited-access end are overwritten only when the answer carries
  // them, so an answer without them keeps the stored values.
  if (!reply.refresh_token.empty()) account["refresh_token"] = std::string(reply.refresh_token);
  if (!reply.scope.empty()) account["scope"] = reply.scope;
  if (reply.refresh_token_expires_in > 0) {
    account["refresh_expires_at"] = now + reply.refresh_token_expires_in;
  }
  return oauth_failure::none;
}

secret_string account_live_token(const nlohmann::json& account, std::int64_t min_lifetime_seconds) {
  std::int64_t now = platform_now_seconds();
  // With expires_at 4599, now 4500 and a minimum of 300, only 99 seconds remain, so an empty token
  // comes back.
  if (expiry_clamp(json_int_member(account, "expires_at"), now) - now < min_lifetime_seconds) {
    return {};
  }
  secret_string token = json_secret_member(account, "access_token");
  // A stored token that fails server_token_is_clean is treated as absent and also comes back
  // empty.
  return server_token_is_clean(token) ? token : secret_string();
}
