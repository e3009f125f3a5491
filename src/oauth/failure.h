// Every way a tool command can fail, with its two faces: the short code the login tool prints
// (the console's error code) and the English sentence the token tool prints (the console's detail)
// and both tools write to standard error.
#pragma once

#include <string_view>

enum class oauth_failure {
  none,
  usage,
  missing_code,
  access_denied,
  no_pending_login,
  login_expired,
  state_mismatch,
  invalid_grant,     // an authorization code the server rejects
  refresh_rejected,  // a refresh token the server rejects
  client_missing,
  client_invalid,
  server_unreachable,
  server_error,
  no_email,
  no_refresh_token,
  no_account,
  accounts_broken,
  storage_failed,
  busy,
  accounts_too_deep,  // reported as accounts_broken
  accounts_foreign,   // reported as accounts_broken
  env_unreadable,
  state_unsafe,
  location_too_long,
  unknown_account,
  adc_refused,      // the credentials file's place holds something not ours to replace
  scope_denied,     // the user left a scope unticked on the consent screen
  reauth_required,  // a Workspace policy makes the account sign in again at an interval
  grant_expired,    // time-limited access ran out
  // Refusals on Google's own error page, pasted back as error=...; each is its own code.
  authorization_error,  // any other error= value
  admin_policy_enforced,
  org_internal,
  disallowed_useragent,
  page_invalid_client,  // reported as invalid_client
  deleted_client,
  redirect_uri_mismatch,
  invalid_scope,
  // Choosing the account's project.
  unknown_project,
  project_not_usable,
  service_disabled,
};

struct failure_text {
  std::string_view code;
  std::string_view sentence;
};

failure_text failure_describe(oauth_failure failure);
