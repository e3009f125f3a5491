/*
 * Chooses, stores and reports the Google Cloud project for an account, and keeps the environment
 * file's GOOGLE_PROJECT_ID in step with it. project_discover asks the Resource Manager and falls
 * back to the client's project when it cannot be asked. project_store writes the pick into the
 * account object, and project_env_follow, project_for_adc and project_list_members then read it
 * there. project_operator_value decides when the environment value is the operator's, so that it
 * is left alone.
 */
#include "store/project_choice.h"

#include <vector>

#include "oauth/json_fields.h"
#include "oauth/resource_manager.h"
#include "store/client_file_load.h"
#include "store/env_file.h"

namespace {

constexpr std::string_view project_key = "GOOGLE_PROJECT_ID";

// Words for a discovery that could not run, as the console shows them beside the project.
std::string note_for(const rm_result& result) {
  switch (result.outcome) {
    case rm_outcome::service_disabled:
      return "the Cloud Resource Manager API is turned off in the OAuth client's project, so the "
             "account's projects could not be listed; turn it on and sign in again";
    case rm_outcome::unreachable:
      return "the Cloud Resource Manager could not be reached (" + result.detail +
             "), so the account's projects were not listed";
    // Any other outcome, server_error among them, gets the generic refusal wording with the
    // detail.
    default:
      return "the Cloud Resource Manager refused to list the account's projects (" + result.detail +
             ")";
  }
}

bool discovery_failed(const rm_result& result) {
  // Only these three outcomes stop discovery; any other lets the loop go on to the next candidate.
  return result.outcome == rm_outcome::service_disabled ||
         result.outcome == rm_outcome::unreachable || result.outcome == rm_outcome::server_error;
}

project_pick fallback(const rm_result& result, const oauth_client& client) {
  project_pick pick;
  pick.project_id = client.project_id;
  // The fallback names the client's project but leaves usable false, since no check passed.
  pick.source = client.project_id.empty() ? "none" : "client";
  pick.note = note_for(result);
  if (result.outcome == rm_outcome::service_disabled) pick.activation_url = result.activation_url;
  return pick;
}

std::string client_project() {
  oauth_client client;
  store_notes notes;  // said by the command that uses the secret
  // Its notes are dropped here; a failed load gives an empty project.
  return client_file_load(client, notes) == oauth_failure::none ? client.project_id : std::string();
}

const nlohmann::json* account_named(const nlohmann::json& accounts, std::string_view email) {
  if (!accounts.is_array() || email.empty()) return nullptr;
  for (const nlohmann::json& account : accounts) {
    if (account.is_object() && json_text_member(account, "email") == email) return &account;
  }
  return nullptr;
}

}  // namespace

project_pick project_discover(std::string_view access_token, std::string_view earlier_project,
                              const oauth_client& client) {
  project_pick pick;
  // The earlier project is tried before the client's, and an empty one is skipped; the first to
  // pass wins with seen 0 and listed false.
  for (auto [candidate, source] : {std::pair{earlier_project, "kept"},
                                   std::pair{std::string_view(client.project_id), "client"}}) {
    if (candidate.empty()) continue;
    bool usable = false;
    rm_result checked = rm_check_use(access_token, candidate, usable);
    if (discovery_failed(checked)) return fallback(checked, client);
    if (usable) return {std::string(candidate), source, 0, true, false, {}, {}};
  }
  std::vector<cloud_project> projects;
  rm_result listed = rm_list_projects(access_token, projects);
  if (discovery_failed(listed)) return fallback(listed, client);
  pick.listed = true;
  pick.seen = projects.size();
  // A single listed project is picked even when its use check fails, and usable records that
  // check; with zero or several, none is picked and seen gives the count.
  if (projects.size() == 1) {
    pick.project_id = projects.front().project_id;
    pick.source = "only";
    rm_check_use(access_token, pick.project_id, pick.usable);
    return pick;
  }
  pick.source = "none";
  return pick;
}

void project_store(nlohmann::json& account, const project_pick& pick) {
  account["project_id"] = pick.project_id;
  account["project_source"] = pick.source;
  account["project_usable"] = pick.usable;
}

std::string project_operator_value(std::string_view env_text, const nlohmann::json& accounts,
                                   std::string_view client_project_id) {
  std::string value = env_text_value(env_text, project_key);
  // An empty value, or the client's own project, is the tools' to change.
  if (value.empty() || value == client_project_id) return {};
  if (accounts.is_array()) {
    for (const nlohmann::json& account : accounts) {
      // So is a value any stored account holds as its project; only a value no account stored is
      // the operator's.
      if (account.is_object() && json_text_member(account, "project_id") == value) return {};
    }
  }
  return value;
}

std::string project_env_follow(std::string_view env_text, std::string_view email,
                               const nlohmann::json& accounts) {
  if (!project_operator_value(env_text, accounts, client_project()).empty()) {
    return std::string(env_text);
  }
  const nlohmann::json* account = account_named(accounts, email);
  // An account stored before projects were discovered leaves the value as it is.
  if (account != nullptr && !account->contains("project_id")) return std::string(env_text);
  std::string project = account ? json_text_member(*account, "project_id") : std::string();
  return project.empty() ? env_text_unset(env_text, project_key)
                         : env_text_set(env_text, project_key, project);
}

std::string project_for_adc(const nlohmann::json& account, std::string& reason) {
  std::string text;
  // An unreadable file leaves text empty, so it ends with the no-project reason.
  env_file_read(text);  // only read: one that cannot be read is left alone
  std::string in_use = env_text_value(text, project_key);
  if (in_use.empty()) {
    reason = "no project is chosen for the account";
    return {};
  }
  auto usable = account.find("project_usable");
  // The project in use must be the account's stored one, and project_usable must be a true
  // boolean; a missing or non-boolean flag counts as unchecked.
  bool checked = json_text_member(account, "project_id") == in_use && usable != account.end() &&
                 usable->is_boolean() && usable->get<bool>();
  if (!checked) {
    reason = "the project " + in_use +
             " has not passed the check that the account may bill calls to it; choose it with "
             "lumenhollow-login --project " +
             in_use;
    return {};
  }
  return in_use;
}

nlohmann::ordered_json project_list_members(const nlohmann::json& account,
                                            const nlohmann::json& accounts, bool selected) {
  std::string project = json_text_member(account, "project_id");
  std::string source = json_text_member(account, "project_source");
  if (selected) {
    std::string text;
    env_file_read(text);
    // Only the selected account shows the operator's value, with source operator.
    if (std::string own = project_operator_value(text, accounts, client_project()); !own.empty()) {
      project = own;
      source = "operator";
    }
  }
  std::int64_t ends = json_int_member(account, "refresh_expires_at");
  return {{"project_id", project},
          {"project_source", source},
          {"hd", json_text_member(account, "hd")},
          {"refresh_expires_at", ends > 0 ? ends : 0}};
}
