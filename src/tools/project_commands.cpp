/*
 * Lists the Google Cloud projects the selected account can see and sets the one its calls are
 * billed to. Both commands take the accounts lock and then open a session. The session reads the
 * account book, finds the account in use and loads the client. It also gets an access token with
 * at least two minutes left, refreshing it and writing the book back when needed. Choosing a
 * project asks the resource manager whether the account may use it. It then writes the project to
 * the account record and to the environment file, and only then adds an audit entry.
 */
#include "tools/project_commands.h"

#include <string>
#include <utility>
#include <vector>

#include "oauth/account_refresh.h"
#include "oauth/client_file.h"
#include "oauth/json_fields.h"
#include "oauth/resource_manager.h"
#include "platform/platform.h"
#include "store/accounts_store.h"
#include "store/client_file_load.h"
#include "store/env_file.h"
#include "store/project_choice.h"
#include "tools/audit_log.h"
#include "tools/command_answer.h"

namespace {

// The role is reported in the answer when the account may not use the chosen project.
constexpr char usage_role[] = "roles/serviceusage.serviceUsageConsumer";
// A token for a listing that may take the whole listing limit must outlive it.
constexpr std::int64_t token_margin_seconds = std::int64_t{2} * 60;

// The selected account, the client and a live access token for it, under the caller's lock. A
// refreshed token is written back at once.
struct project_session {
  account_book book;
  // This is the position of the account in use within book.accounts. It is meaningful only once
  // account_book_in_use has succeeded.
  std::size_t index = 0;
  oauth_client client;
  secret_string access_token;
  store_notes notes;  // the client file's warning
};

// The steps run in order and stop at the first failure, with the detail naming the file involved.
// A token that still has the margin left is used as is. Otherwise account_refresh updates the
// account record in place, and the book is written before the new token is read back from it.
oauth_failure session_open(project_session& session, std::string& detail) {
  if (oauth_failure failure = account_book_read(session.book); failure != oauth_failure::none) {
    detail = creds_path();
    return failure;
  }
  if (oauth_failure failure = account_book_in_use(session.book, session.index, detail);
      failure != oauth_failure::none) {
    return failure;
  }
  if (oauth_failure failure = client_file_load(session.client, session.notes);
      failure != oauth_failure::none) {
    detail = session.client.path;
    return failure;
  }
  nlohmann::json& account = session.book.accounts[session.index];
  session.access_token = account_live_token(account, token_margin_seconds);
  if (!session.access_token.empty()) return oauth_failure::none;
  if (oauth_failure failure = account_refresh(account, session.client, detail);
      failure != oauth_failure::none) {
    return failure;
  }
  if (!account_book_write(session.book)) {
    detail = creds_path();
    return oauth_failure::storage_failed;
  }
  session.access_token = json_secret_member(account, "access_token");
  return oauth_failure::none;
}

// A denial maps to unknown_project. A server error, and any outcome the switch does not list, ends
// up as server_error after the switch.
oauth_failure failure_of(const rm_result& result) {
  switch (result.outcome) {
    case rm_outcome::ok:
      return oauth_failure::none;
    case rm_outcome::denied:
      return oauth_failure::unknown_project;
    case rm_outcome::service_disabled:
      return oauth_failure::service_disabled;
    case rm_outcome::unreachable:
      return oauth_failure::server_unreachable;
    case rm_outcome::server_error:
      break;
  }
  return oauth_failure::server_error;
}

// The listing's failure line: the code, and the note the console shows in words.
command_answer listing_failed(const rm_result& result, store_notes notes) {
  oauth_failure failure = failure_of(result);
  // A listing names no single project, so a denial is reported as a server error here.
  if (failure == oauth_failure::unknown_project) failure = oauth_failure::server_error;
  std::string note(failure_describe(failure).sentence);
  // The note is the failure's sentence, followed by the server's detail in parentheses when there
  // is one.
  if (!result.detail.empty()) note += " (" + result.detail + ")";
  nlohmann::ordered_json extra = {{"project_note", note}};
  if (failure == oauth_failure::service_disabled && !result.activation_url.empty()) {
    extra["activation_url"] = result.activation_url;
  }
  return tool_fail_with_members(failure, result.detail, extra, std::move(notes));
}

// A session failure gets the same project_note member as a listing failure, so the console reads
// both the same way.
command_answer session_failed(oauth_failure failure, std::string_view detail, store_notes notes) {
  std::string note(failure_describe(failure).sentence);
  return tool_fail_with_members(failure, detail, {{"project_note", note}}, std::move(notes));
}

}  // namespace

command_answer login_cmd_projects() {
  locked_file lock;
  if (!accounts_lock(lock)) return tool_fail_with_code(oauth_failure::busy, "");
  project_session session;
  std::string detail;
  if (oauth_failure failure = session_open(session, detail); failure != oauth_failure::none) {
    return session_failed(failure, detail, std::move(session.notes));
  }
  std::vector<cloud_project> projects;
  if (rm_result listed = rm_list_projects(session.access_token, projects);
      listed.outcome != rm_outcome::ok) {
    return listing_failed(listed, std::move(session.notes));
  }
  const nlohmann::json& account = session.book.accounts[session.index];
  std::string env_text;
  env_file_read(env_text);
  // A project the operator set wins. Otherwise the account's stored project and source are used,
  // with "none" when no source was stored.
  std::string selected =
      project_operator_value(env_text, session.book.accounts, session.client.project_id);
  std::string source = "operator";
  if (selected.empty()) {
    selected = json_text_member(account, "project_id");
    source = json_text_member(account, "project_source");
    if (source.empty()) source = "none";
  }
  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  // Each project is reported by its id and name only.
  for (const cloud_project& project : projects) {
    listed.push_back({{"project_id", project.project_id}, {"name", project.name}});
  }
  return tool_answer_ok(
      {{"ok", true}, {"selected", selected}, {"source", source}, {"projects", listed}},
      std::move(session.notes));
}

command_answer login_cmd_project(std::string_view project_id) {
  // The id is checked before the lock is taken, so a malformed id never waits for the lock or
  // touches the network.
  if (!project_id_is_valid(project_id)) {
    return tool_fail_with_code(oauth_failure::usage,
                               "a project id is 6 to 30 lower-case letters, digits and hyphens");
  }
  locked_file lock;
  if (!accounts_lock(lock)) return tool_fail_with_code(oauth_failure::busy, "");
  project_session session;
  std::string detail;
  if (oauth_failure failure = session_open(session, detail); failure != oauth_failure::none) {
    return tool_fail_with_code(failure, detail, std::move(session.notes));
  }
  bool usable = false;
  // A call that fails maps through failure_of. A call that succeeds but says no becomes
  // project_not_usable, with the role the account would need.
  rm_result checked = rm_check_use(session.access_token, project_id, usable);
  if (checked.outcome != rm_outcome::ok) {
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    if (checked.outcome == rm_outcome::service_disabled && !checked.activation_url.empty()) {
      extra["activation_url"] = checked.activation_url;
    }
    return tool_fail_with_members(failure_of(checked), checked.detail, extra,
                                  std::move(session.notes));
  }
  if (!usable) {
    return tool_fail_with_members(oauth_failure::project_not_usable, project_id,
                                  {{"role", usage_role}}, std::move(session.notes));
  }

  // Both files are checked before either is written.
  std::string env_text;
  if (!env_file_read(env_text)) {
    return tool_fail_with_code(oauth_failure::env_unreadable, env_file_path(),
                               std::move(session.notes));
  }
  nlohmann::json& account = session.book.accounts[session.index];
  // The project is stored with the source "chosen", which login_cmd_projects later reports as the
  // account's source.
  project_store(account, {std::string(project_id), "chosen", 0, true, false, {}, {}});
  if (!account_book_write(session.book)) {
    return tool_fail_with_code(oauth_failure::storage_failed, creds_path(),
                               std::move(session.notes));
  }
  // The operator asked for this project by name: it replaces whatever value was there.
  env_text = env_text_set(env_text, "GOOGLE_PROJECT_ID", project_id);
  if (!platform_replace_file(env_file_path(), env_text)) {
    return tool_fail_with_code(oauth_failure::storage_failed, env_file_path(),
                               std::move(session.notes));
  }
  // The audit entry is written only after both files hold the new project.
  audit_project_changed(project_id);
  std::string email = json_text_member(account, "email");
  return tool_answer_ok({{"ok", true}, {"project_id", project_id}, {"selected", email}},
                        std::move(session.notes));
}
