/*
 * Writes the node's account into a credentials file for Google's client libraries. It first
 * settles the path, then takes the accounts lock, then refuses a path another user could change or
 * one adc_target_fault objects to. Only after those checks does it read the account book, pick the
 * account in use and load the client file, so a refused target costs no reads. The document holds
 * the client, the refresh token and a quota project when one is found. Notes from the client load
 * and the write travel with the answer whether it succeeds or fails.
 */
#include "tools/adc_command.h"

#include <string>
#include <utility>

#include "oauth/client_file.h"
#include "oauth/json_fields.h"
#include "platform/private_files.h"
#include "state/locations.h"
#include "store/accounts_store.h"
#include "store/adc_file.h"
#include "store/client_file_load.h"
#include "store/env_file.h"
#include "store/project_choice.h"
#include "store/state_guard.h"
#include "tools/audit_log.h"

command_answer token_cmd_write_adc(std::string_view path_arg) {
  // An empty argument takes adc_default_path; when that is empty too, the check below names the
  // missing home directory rather than a relative path.
  std::string path = path_arg.empty() ? adc_default_path() : std::string(path_arg);
  // The record must find the file again from wherever a later sign-out runs.
  if (!platform_path_is_absolute(path)) {
    return tool_fail_with_sentence(
        oauth_failure::usage,
        path.empty() ? "no home directory: give the file's path" : "the path must be absolute");
  }
  locked_file lock;
  // Taken before every check and read, so the checks and the write see one state of the book; a
  // held lock fails at once as busy.
  if (!accounts_lock(lock)) return tool_fail_with_sentence(oauth_failure::busy, "");
  // Another user who could change the file could hand the node's programs an account of theirs.
  std::string detail;
  if (oauth_failure unsafe = state_guard_check_file(path, detail); unsafe != oauth_failure::none) {
    return tool_fail_with_sentence(unsafe, detail);
  }
  if (std::string fault = adc_target_fault(path); !fault.empty()) {
    return tool_fail_with_sentence(oauth_failure::adc_refused, fault);
  }
  account_book book;
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    return tool_fail_with_sentence(failure, creds_path());
  }
  std::size_t chosen = 0;
  // On success `chosen` indexes the account in use; `detail` is reused for this failure's words.
  if (oauth_failure failure = account_book_in_use(book, chosen, detail);
      failure != oauth_failure::none) {
    return tool_fail_with_sentence(failure, detail);
  }
  const nlohmann::json& account = book.accounts[chosen];
  std::string email = json_text_member(account, "email");
  secret_string refresh_token = json_secret_member(account, "refresh_token");

  store_notes notes;
  oauth_client client;
  if (oauth_failure failure = client_file_load(client, notes); failure != oauth_failure::none) {
    return tool_fail_with_sentence(failure, client.path, std::move(notes));
  }
  std::string why_no_quota;
  std::string quota_project = project_for_adc(account, why_no_quota);
  // A missing quota project does not stop the write: the file goes out without it and the reason
  // is said.
  if (quota_project.empty()) notes.push_back("quota_project_id left out: " + why_no_quota);
  bool written = adc_write(path, email, adc_document(client, refresh_token, quota_project), notes);
  if (!written)
    return tool_fail_with_sentence(oauth_failure::storage_failed, path, std::move(notes));
  // Recorded only after adc_write reports success.
  audit_adc_written(path, email);
  return tool_answer_ok({{"ok", true}, {"path", path}, {"email", email}}, std::move(notes));
}
