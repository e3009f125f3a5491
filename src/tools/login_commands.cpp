// status, start and cancel touch only local files; finish is the one network step.
#include "tools/login_commands.h"

#include <cstdint>
#include <string>
#include <utility>

#include "net/url_text.h"
#include "oauth/client_file.h"
#include "oauth/id_token.h"
#include "oauth/json_fields.h"
#include "oauth/pasted_code.h"
#include "oauth/pkce.h"
#include "oauth/server_checks.h"
#include "oauth/token_exchange.h"
#include "platform/platform.h"
#include "state/account_choice.h"
#include "state/locations.h"
#include "store/accounts_store.h"
#include "store/client_file_load.h"
#include "store/env_file.h"
#include "store/pending_marker.h"
#include "store/project_choice.h"
#include "text/json_reader.h"
#include "tools/audit_log.h"
#include "tools/command_answer.h"

namespace {

// These two scopes are asked for on every sign-in, and scopes_denied never reports either as
// missing. A finish still fails later with no_email if the ID token carries no e-mail address.
constexpr std::string_view base_scopes = "openid email";
// This is the extra scope asked for when the environment variable read in scopes() is unset or
// empty. When scopes_denied finds it missing, it names it in words rather than by its bare
// address.
constexpr std::string_view default_extra_scopes = "https://www.googleapis.com/auth/cloud-platform";

// The hint is returned twice by login_cmd_start: once inside the JSON answer and once as
// start_answer.hint for the terminal flow. The error codes it cites are among those page_errors
// maps.
constexpr char start_hint[] =
    "Sign in and approve, ticking every box. The browser then lands on a localhost address that "
    "does not load: copy that whole address (or just the code) and paste it here. If Google shows "
    "an error page instead, its code (such as access_denied or admin_policy_enforced) is under "
    "the page's error details; the README's troubleshooting table says what each one needs.";

// What Google's own error pages say, by the error= value of an address pasted back.
constexpr std::pair<std::string_view, oauth_failure> page_errors[] = {
    {"access_denied", oauth_failure::access_denied},
    {"admin_policy_enforced", oauth_failure::admin_policy_enforced},
    {"org_internal", oauth_failure::org_internal},
    {"disallowed_useragent", oauth_failure::disallowed_useragent},
    {"invalid_client", oauth_failure::page_invalid_client},
    {"deleted_client", oauth_failure::deleted_client},
    {"redirect_uri_mismatch", oauth_failure::redirect_uri_mismatch},
    {"invalid_scope", oauth_failure::invalid_scope},
};

// The table is searched from top to bottom for an exact match. For example,
// "admin_policy_enforced" gives admin_policy_enforced, while any code the table lacks falls
// through to the generic authorization_error.
oauth_failure page_error_failure(std::string_view error) {
  for (auto [code, failure] : page_errors) {
    if (code == error) return failure;
  }
  return oauth_failure::authorization_error;
}

// Google names the e-mail scope by its full address in the granted scope.
constexpr std::pair<std::string_view, std::string_view> scope_aliases[] = {
    {"email", "https://www.googleapis.com/auth/userinfo.email"},
    {"profile", "https://www.googleapis.com/auth/userinfo.profile"},
};

bool scope_granted(std::string_view granted, std::string_view asked) {
  std::string_view full = asked;
  for (auto [short_name, address] : scope_aliases) {
    if (asked == short_name) full = address;
  }
  while (!granted.empty()) {
    std::size_t space = granted.find(' ');
    std::string_view one = granted.substr(0, space);
    if (one == asked || one == full) return true;
    // At the last piece, find returns npos, so the whole remainder is dropped and the loop ends.
    // Repeated spaces only yield empty pieces, which match nothing.
    granted.remove_prefix(space == std::string_view::npos ? granted.size() : space + 1);
  }
  return false;
}

// The asked scopes beyond openid and email that the grant lacks, for the message; empty when the
// grant holds them all, or when the server did not say (then it granted what was asked).
std::string scopes_denied(std::string_view granted, std::string_view asked) {
  std::string missing;
  // A reply with no scope member is taken as granting everything asked, so nothing is reported.
  if (granted.empty()) return missing;
  while (!asked.empty()) {
    std::size_t space = asked.find(' ');
    std::string_view one = asked.substr(0, space);
    asked.remove_prefix(space == std::string_view::npos ? asked.size() : space + 1);
    // Empty pieces from doubled spaces are skipped, and so are the two base scopes.
    if (one.empty() || one == "openid" || one == "email" || scope_granted(granted, one)) continue;
    if (!missing.empty()) missing += ", ";
    missing += one == default_extra_scopes ? "access to Google Cloud (" + std::string(one) + ")"
                                           : std::string(one);
  }
  return missing;
}

// A non-empty environment value replaces the default extra scope rather than adding to it. Both
// login_cmd_start and the finish call this, so the finish checks the grant against the variable as
// it stands at finish time.
std::string scopes() {
  const char* extra = platform_env("LUMENHOLLOW_SCOPES");
  std::string text(base_scopes);
  text += ' ';
  text += extra != nullptr && extra[0] != '\0' ? std::string_view(extra) : default_extra_scopes;
  return text;
}

// Only the S256 challenge leaves the machine here. The verifier stays in the pending marker until
// the finish redeems the code with it. The state value lets the finish match a pasted address to
// this start.
std::string authorization_address(const oauth_client& client, const pending_login& pending,
                                  std::string_view challenge) {
  std::string address = client.auth_uri;
  if (address.find('?') == std::string::npos) address += '?';  // else url_add_param adds '&'
  url_add_param(address, "client_id", client.client_id);
  url_add_param(address, "redirect_uri", pending.redirect_uri);
  url_add_param(address, "response_type", "code");
  url_add_param(address, "scope", scopes());
  url_add_param(address, "code_challenge", challenge);
  url_add_param(address, "code_challenge_method", "S256");
  url_add_param(address, "state", pending.state);
  // Offline access, together with the consent prompt, is what makes the token reply carry the
  // refresh token that the finish requires.
  url_add_param(address, "access_type", "offline");
  // select_account: a second sign-in must not silently reuse the browser's account.
  url_add_param(address, "prompt", "consent select_account");
  return address;
}

// GOOGLE_ACCOUNT always; GOOGLE_PROJECT_ID the account's project unless the operator set one.
oauth_failure store_environment(std::string_view email, const nlohmann::json& accounts) {
  // The file is read first, and an unreadable file fails before anything is written. The whole
  // file is then replaced with the edited text in one call.
  std::string text;
  if (!env_file_read(text)) return oauth_failure::env_unreadable;
  text = env_text_set(text, "GOOGLE_ACCOUNT", email);
  text = project_env_follow(text, email, accounts);
  return platform_replace_file(env_file_path(), text) ? oauth_failure::none
                                                      : oauth_failure::storage_failed;
}

// What a finish will write to must be readable and ours to replace before the code is spent.
oauth_failure check_storage(std::string& detail) {
  // This only reads, writing nothing. The detail names whichever file failed, so the failure
  // message can point at it.
  account_book book;
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    detail = creds_path();
    return failure;
  }
  std::string env_text;
  if (!env_file_read(env_text)) {
    detail = env_file_path();
    return oauth_failure::env_unreadable;
  }
  return oauth_failure::none;
}

// The account's object as it was before this sign-in, or an empty object.
nlohmann::json earlier_account(const account_book& book, std::string_view email) {
  // The first object entry with a matching e-mail wins, and non-object entries are skipped. The
  // empty-object fallback lets callers use contains() and member reads without a null check.
  for (const nlohmann::json& account : book.accounts) {
    if (account.is_object() && json_text_member(account, "email") == email) return account;
  }
  return nlohmann::json::object();
}

// Stores the account, then discovers its project (which never fails the sign-in) and stores that.
oauth_failure store_account(const id_token_claims& claims, const token_reply& reply,
                            const oauth_client& client, project_pick& pick, std::string& detail) {
  account_book book;
  // The detail names the accounts file for every failure up to the environment step, where it
  // switches to the environment file.
  detail = creds_path();
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    return failure;
  }
  const std::string& email = claims.email;
  nlohmann::json earlier = earlier_account(book, email);
  json_wiped_on_exit earlier_wiped(earlier);
  // Expiry times are absolute. For example, now 1000 and expires_in 3599 give expires_at 4599.
  // refresh_expires_at is 0 when the reply gave no refresh lifetime.
  std::int64_t now = platform_now_seconds();
  nlohmann::json account = {
      {"email", email},
      {"refresh_token", std::string(reply.refresh_token)},
      {"access_token", std::string(reply.access_token)},
      {"expires_at", now + reply.expires_in},
      {"scope", reply.scope},
      {"sub", claims.sub},
      {"hd", claims.hd},
      {"refresh_expires_at",
       reply.refresh_token_expires_in > 0 ? now + reply.refresh_token_expires_in : 0}};
  json_wiped_on_exit account_wiped(account);
  // A repeated sign-in keeps the project fields of the earlier record. Every other field comes
  // from this sign-in.
  for (const char* kept : {"project_id", "project_source", "project_usable"}) {
    if (earlier.contains(kept)) account[kept] = earlier[kept];
  }
  // This is the account list as it stood before this account was put in. project_operator_value
  // reads it below.
  nlohmann::json before = book.accounts;
  json_wiped_on_exit before_wiped(before);
  account_book_put(book, account);
  // The account and the selection are written before project discovery runs, so a later discovery
  // result cannot undo a stored sign-in.
  if (!account_book_write(book) || !selected_account_write(email)) {
    return oauth_failure::storage_failed;
  }

  std::string env_text;
  // The result is ignored here. An unreadable file reads as empty text, and store_environment then
  // reports env_unreadable when it reads the file again.
  env_file_read(env_text);
  // A project the operator set wins. Discovery is then skipped, and the account record is not
  // given a project.
  if (std::string own = project_operator_value(env_text, before, client.project_id); !own.empty()) {
    pick.project_id = own;
    pick.source = "operator";
  } else {
    // Discovery starts from the earlier record's project. Its pick goes into the account, and the
    // book is written a second time.
    pick = project_discover(reply.access_token, json_text_member(earlier, "project_id"), client);
    project_store(account, pick);
    account_book_put(book, account);
    if (!account_book_write(book)) return oauth_failure::storage_failed;
  }
  detail = env_file_path();
  return store_environment(email, book.accounts);
}

nlohmann::ordered_json finish_members(std::string_view email, const project_pick& pick) {
  nlohmann::ordered_json answer = {{"ok", true},
                                   {"email", email},
                                   {"project_id", pick.project_id},
                                   {"project_source", pick.source}};
  // The list of projects seen is included only when none was picked and a listing took place. The
  // note and the activation address are included only when non-empty.
  if (pick.source == "none" && pick.listed) answer["projects"] = pick.seen;
  if (!pick.note.empty()) answer["project_note"] = pick.note;
  if (!pick.activation_url.empty()) answer["activation_url"] = pick.activation_url;
  return answer;
}

}  // namespace

// What the console shows, read the console's way: a file the tools refuse to act on is still
// reported as it is.
status_answer login_cmd_status() {
  // The status answer is always ok. A credentials file that cannot be read is passed on as empty
  // text instead of failing the command.
  account_name selected;
  selected_account_read(selected);
  heap_text text = read_file(creds_path().c_str());
  account_choice choice = account_choose(text ? text.get() : "", selected.view());
  std::int64_t expires_at = 0;
  if (choice.chosen) {
    const char* object = text.get() + choice.begin;
    // The expiry is read only within the byte range of the chosen account's object, so a field of
    // another account is never taken.
    expires_at = json_num_field(object, text.get() + choice.end, "expires_at");
  }
  pending_login pending;
  std::int64_t now = platform_now_seconds();
  // Status takes no lock and removes nothing. An expired or unreadable marker just reports pending
  // as false.
  bool pending_live = pending_marker_read(pending, now) == pending_found::live;
  // logged_in and has_refresh are the same value: an account counts as signed in exactly when it
  // holds a refresh token.
  bool has_refresh = choice.has_refresh != 0;
  return {tool_answer_ok({{"ok", true},
                          {"identity", choice.email.c_str()},
                          {"path", creds_path()},
                          {"logged_in", has_refresh},
                          {"has_refresh", has_refresh},
                          {"pending", pending_live},
                          {"expires_at", expiry_clamp(expires_at, now)}}),
          choice.email.c_str()};
}

start_answer login_cmd_start() {
  store_notes notes;
  oauth_client client;
  // The client file is loaded before the lock is taken, so a bad client file fails without
  // contending for the lock.
  if (oauth_failure failure = client_file_load(client, notes); failure != oauth_failure::none) {
    return {tool_fail_with_code(failure, client.path, std::move(notes))};
  }
  // Under the lock, so that a finish running meanwhile never removes this start's marker.
  locked_file lock;
  if (!accounts_lock(lock)) return {tool_fail_with_code(oauth_failure::busy, "", std::move(notes))};
  pending_login pending;
  pending.state = pkce_random_text(state_bytes);
  pending.code_verifier = pkce_random_text(pkce_verifier_bytes);
  pending.redirect_uri = client.redirect_uri;
  // A finish reading the marker after this moment sees it as expired.
  pending.expires_at = platform_now_seconds() + pending_lifetime_seconds;
  // An empty result is treated as a failed random source. It is caught before the marker is
  // written, so no marker ever holds an empty state or verifier.
  if (pending.state.empty() || pending.code_verifier.empty()) {
    return {tool_fail_with_code(oauth_failure::storage_failed, "the random source failed",
                                std::move(notes))};
  }
  if (!pending_marker_write(pending)) {
    return {tool_fail_with_code(oauth_failure::storage_failed, pending_path(), std::move(notes))};
  }
  // The same address goes into the JSON answer and into auth_url, for the terminal flow.
  std::string address =
      authorization_address(client, pending, pkce_challenge(pending.code_verifier));
  return {tool_answer_ok({{"ok", true},
                          {"flow", "paste_code"},
                          {"auth_url", address},
                          {"expires_in", pending_lifetime_seconds},
                          {"hint", start_hint}},
                         std::move(notes)),
          address, start_hint};
}

namespace {

finish_answer finish_sign_in(std::string_view pasted_text) {
  pasted_code pasted = pasted_code_parse(pasted_text);
  // An error= in the pasted address is reported before the lock, the marker or the network is
  // touched.
  if (!pasted.error.empty()) {
    return {tool_fail_with_code(page_error_failure(pasted.error),
                                "Google's page said " + pasted.error)};
  }
  if (pasted.code.empty()) return {tool_fail_with_code(oauth_failure::missing_code, "")};

  locked_file lock;
  if (!accounts_lock(lock)) return {tool_fail_with_code(oauth_failure::busy, "")};
  std::int64_t now = platform_now_seconds();
  pending_login pending;
  // An expired marker is removed here, under the lock. A marker that is nested too deeply is left
  // in place and is reported like a missing one.
  switch (pending_marker_read(pending, now)) {
    case pending_found::none:
      return {tool_fail_with_code(oauth_failure::no_pending_login, "")};
    case pending_found::too_deep:
      return {tool_fail_with_code(oauth_failure::no_pending_login,
                                  pending_path() + " is nested too deeply to be read")};
    case pending_found::expired:
      pending_marker_remove();
      return {tool_fail_with_code(oauth_failure::login_expired, "")};
    case pending_found::live:
      break;
  }
  // The state is compared only when the pasted text carried one. A bare code is bound to this
  // start only by the verifier sent with it.
  if (pasted.state && *pasted.state != pending.state) {
    return {tool_fail_with_code(oauth_failure::state_mismatch, "")};
  }

  store_notes notes;
  oauth_client client;
  if (oauth_failure failure = client_file_load(client, notes); failure != oauth_failure::none) {
    return {tool_fail_with_code(failure, client.path, std::move(notes))};
  }
  std::string detail;
  // An authorization code can be redeemed only once, so the files are checked before it is spent.
  if (oauth_failure failure = check_storage(detail); failure != oauth_failure::none) {
    return {tool_fail_with_code(failure, detail, std::move(notes))};
  }
  token_reply reply;
  // This is the only network call in the whole sign-in.
  oauth_failure failure =
      token_redeem_code(client, pasted.code, pending.code_verifier, pending.redirect_uri, reply);
  if (failure != oauth_failure::none) {
    return {tool_fail_with_code(failure, reply.detail, std::move(notes))};
  }
  // The partial grant is not revoked: revocation would end every node's grant of this account.
  if (std::string missing = scopes_denied(reply.scope, scopes()); !missing.empty()) {
    return {tool_fail_with_code(oauth_failure::scope_denied, "not granted: " + missing,
                                std::move(notes))};
  }
  if (reply.refresh_token.empty()) {
    return {tool_fail_with_code(oauth_failure::no_refresh_token, "", std::move(notes))};
  }
  // The token must name this client and carry an e-mail address that server_email_fault accepts.
  // Each check fails on its own code before anything is stored.
  id_token_claims claims = id_token_read(reply.id_token, client.client_id);
  if (claims.email.empty()) {
    return {tool_fail_with_code(oauth_failure::no_email, "", std::move(notes))};
  }
  if (std::string_view fault = server_email_fault(claims.email); !fault.empty()) {
    return {tool_fail_with_code(oauth_failure::no_email, fault, std::move(notes))};
  }
  if (!claims.for_client) {
    return {tool_fail_with_code(oauth_failure::server_error,
                                "the ID token was issued to another client", std::move(notes))};
  }

  project_pick pick;
  // Any failure from here returns with the pending marker still in place.
  if (oauth_failure stored = store_account(claims, reply, client, pick, detail);
      stored != oauth_failure::none) {
    return {tool_fail_with_code(stored, detail, std::move(notes))};
  }
  pending_marker_remove();  // the one redeemed: starts wait for the lock this finish holds
  if (!pick.note.empty()) notes.push_back(pick.note);
  // An audit entry is written only for a completed sign-in. Refusals are tagged through the answer
  // in login_cmd_finish.
  audit_signed_in(claims.email, pick.project_id);
  return {tool_answer_ok(finish_members(claims.email, pick), std::move(notes)), claims.email,
          std::move(pick)};
}

}  // namespace

// Every finish answer, successful or not, is tagged as a sign-in refusal kind for the audit log.
finish_answer login_cmd_finish(std::string_view pasted_text) {
  finish_answer finished = finish_sign_in(pasted_text);
  finished.answer.refusal = audit_refusal::sign_in;
  return finished;
}

// Cancel is taken under the same lock as start and finish, so it cannot remove a marker while a
// finish is still redeeming it.
command_answer login_cmd_cancel() {
  locked_file lock;
  if (!accounts_lock(lock)) return tool_fail_with_code(oauth_failure::busy, "");
  if (!pending_marker_remove()) {
    return tool_fail_with_code(oauth_failure::storage_failed, pending_path());
  }
  // The answer reports pending as false whenever the removal call succeeded.
  return tool_answer_ok({{"ok", true}, {"pending", false}});
}
