/*
 * Maps each oauth_failure to its printed code and English sentence through one constant table
 * indexed by the enumerator's value. Several failures share a code while keeping their own
 * sentence: refresh_rejected prints invalid_grant, accounts_too_deep and accounts_foreign print
 * accounts_broken, and page_invalid_client prints invalid_client. none maps to an empty code and
 * an empty sentence.
 */
#include "oauth/failure.h"

#include <cstddef>
#include <iterator>

namespace {

// Indexed by oauth_failure; the static_assert below keeps the two in step.
constexpr failure_text failure_table[] = {
    {"", ""},
    {"usage", "unknown command line; see --help"},
    {"missing_code", "no authorization code was given"},
    {"access_denied", "the sign-in was not approved; start again"},
    {"no_pending_login", "no sign-in is in progress; start one first"},
    {"login_expired", "the sign-in took too long and has expired; start again"},
    {"state_mismatch", "the pasted address belongs to another sign-in; start again"},
    {"invalid_grant",
     "the sign-in server rejected the code: used already, expired or from another sign-in; start "
     "again"},
    {"invalid_grant",
     "the refresh token was revoked or has expired; sign in again (usual causes: an app in "
     "Testing ends sign-ins after 7 days, a sign-in unused for six months ends, the user removed "
     "the node's access, or the account signed in with this client too many times elsewhere)"},
    {"client_missing", "the OAuth client file is missing; download the Desktop app client JSON"},
    {"client_invalid", "the OAuth client file is not a usable Desktop app client"},
    {"server_unreachable", "the sign-in server could not be reached"},
    {"server_error", "the sign-in server answered with an error"},
    {"no_email", "the sign-in server did not tell the account's e-mail address"},
    {"no_refresh_token", "the sign-in server sent no refresh token; start again"},
    {"no_account", "no account is signed in; sign in first"},
    {"accounts_broken", "the accounts file cannot be read as a JSON array; it was left as it is"},
    {"storage_failed", "the sign-in state could not be written"},
    {"busy", "another sign-in step is still running; try again"},
    {"accounts_broken",
     "the accounts file is nested too deeply to be read safely; it was left as it is"},
    {"accounts_broken",
     "the account in use is not in the form the tools write (an array of objects with text "
     "e-mails); nothing was sent and the accounts file was left as it is"},
    {"env_unreadable", "the environment file exists but cannot be read; it was left as it is"},
    {"state_unsafe",
     "a sign-in state file or its directory can be changed by other users; nothing was used"},
    {"location_too_long", "a sign-in state file's location is too long for the tools"},
    {"unknown_account", "no stored account has that e-mail address"},
    {"adc_refused", "the credentials file was not written"},
    {"scope_denied",
     "the sign-in was approved without all the access the node asked for, so nothing was stored; "
     "start again and tick every box on Google's consent screen"},
    {"reauth_required",
     "the account's Google Workspace requires signing in again at an interval its administrator "
     "set; sign the node in again (an administrator can exempt this app from reauthentication)"},
    {"grant_expired",
     "the sign-in was approved for a limited time, which has run out; sign in again"},
    {"authorization_error",
     "Google refused the sign-in on its own page; the page names the reason (see the "
     "troubleshooting table in the README), then start again"},
    {"admin_policy_enforced",
     "the account's Google Workspace administrator does not allow this app; ask the "
     "administrator to trust the OAuth client, or use another account"},
    {"org_internal",
     "the OAuth client is limited to the accounts of its own organisation (an Internal app); use "
     "such an account, or make the app External"},
    {"disallowed_useragent",
     "Google refuses sign-ins in a browser inside another app; open the address in an ordinary "
     "browser"},
    {"invalid_client",
     "Google does not know the OAuth client; download the Desktop app client JSON again"},
    {"deleted_client",
     "the OAuth client was deleted; create a Desktop app client and download its JSON"},
    {"redirect_uri_mismatch",
     "the OAuth client is not a Desktop app client; create one of type Desktop app and download "
     "its JSON"},
    {"invalid_scope",
     "Google refused the access asked for; check LUMENHOLLOW_SCOPES and start again"},
    {"unknown_project", "the account cannot see that project"},
    {"project_not_usable",
     "the account may not bill calls to that project; it needs the role "
     "roles/serviceusage.serviceUsageConsumer there"},
    {"service_disabled",
     "the Cloud Resource Manager API is turned off in the OAuth client's project; turn it on "
     "and try again"},
};
// Catches a missing or extra row but not the order: rows match enumerators by position alone, so a
// new failure needs its row exactly where its enumerator sits, and a new last enumerator must
// replace service_disabled here.
static_assert(std::size(failure_table) ==
              static_cast<std::size_t>(oauth_failure::service_disabled) + 1);

}  // namespace

// Returns views into the constant table, so both texts stay valid for the whole run and need no
// copying.
failure_text failure_describe(oauth_failure failure) {
  // No range check is made, so the argument must be one of the enumerators; state_mismatch, value
  // 6, reads the seventh row.
  return failure_table[static_cast<std::size_t>(failure)];
}
