#include "tools/account_commands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "oauth/client_file.h"
#include "oauth/json_fields.h"
#include "oauth/revocation.h"
#include "platform/platform.h"
#include "state/locations.h"
#include "store/accounts_store.h"
#include "store/adc_file.h"
#include "store/client_file_load.h"
#include "store/env_file.h"
#include "store/project_choice.h"
#include "tools/audit_log.h"

namespace {

constexpr char third_party_access_page[] = "https://myaccount.google.com/connections";

std::optional<std::size_t> account_find(const account_book& book, std::string_view email) {
  for (std::size_t i = 0; i < book.accounts.size(); ++i) {
    if (json_text_member(book.accounts[i], "email") == email) return i;
  }
  return std::nullopt;
}

// The account the console shows, by the shared rules.
std::string chosen_email(const account_book& book) {
  return book.choice.chosen ? std::string(book.choice.email.view()) : std::string();
}

// The account the console will show once the book is written as it stands now.
std::string chosen_after_write(const account_book& book) {
  std::string text = json_line(book.accounts);
  account_choice choice = account_choose(text.c_str(), book.selected.view());
  return choice.chosen ? std::string(choice.email.view()) : std::string();
}

// Present and not null, as the console counts a refresh token.
bool holds_refresh_token(const nlohmann::json& account) {
  auto found = account.find("refresh_token");
  return found != account.end() && !found->is_null();
}

// The selected-account file and the environment file's GOOGLE_ACCOUNT name the account, or are
// cleared when email is empty; GOOGLE_PROJECT_ID follows its project. `accounts` is the book before
// the change. Returns the file that could not be written, or empty.
std::string selection_write(std::string_view email, const nlohmann::json& accounts) {
  std::string env_path = env_file_path();
  heap_text env = read_file(env_path.c_str());
  // An environment file that exists but cannot be read is not ours to replace.
  if (!env && platform_exists_not_dir(env_path.c_str())) return env_path;
  std::string text = env ? std::string(env.get()) : std::string();
  text = email.empty() ? env_text_unset(text, "GOOGLE_ACCOUNT")
                       : env_text_set(text, "GOOGLE_ACCOUNT", email);
  text = project_env_follow(text, email, accounts);
  path_1024 selected;
  selected_account_path(selected);
  bool selected_written =
      email.empty() ? platform_remove_file(selected.c_str()) : selected_account_write(email);
  if (!selected_written) return selected.c_str();
  if ((env || !email.empty()) && !platform_replace_file(env_path, text)) return env_path;
  return {};
}

// A --logout of an account that is no longer stored clears what is left of it: a selection or
// GOOGLE_ACCOUNT that still names it, and its credentials files. Nothing left: unknown_account.
command_answer logout_remains(const account_book& book, const std::string& email) {
  std::string env_text;
  env_file_read(env_text);
  bool named = book.selected.view() == email || env_text_value(env_text, "GOOGLE_ACCOUNT") == email;
  std::string selected = chosen_email(book);
  if (named) {
    if (std::string failed = selection_write(selected, book.accounts); !failed.empty()) {
      return tool_fail_with_code(oauth_failure::storage_failed, failed);
    }
  }
  adc_cleanup adc = adc_remove_for(email);
  store_notes notes = std::move(adc.notes);
  if (!named && adc.forgotten == 0) {
    return tool_fail_with_code(oauth_failure::unknown_account, email, std::move(notes));
  }
  audit_adc_removed(adc.removed);
  notes.push_back(email + " was no longer stored on this node; what was left of it was cleared");
  return tool_answer_ok({{"ok", true},
                         {"email", email},
                         {"revoked", false},
                         {"selected", selected},
                         {"adc_removed", adc.removed}},
                        std::move(notes));
}

revocation_result revoke_account(const nlohmann::json& account, store_notes& notes) {
  secret_string refresh_token = json_secret_member(account, "refresh_token");
  if (refresh_token.empty()) return {false, "no refresh token was stored"};
  oauth_client client;
  if (oauth_failure failure = client_file_load(client, notes); failure != oauth_failure::none) {
    return {false, std::string(failure_describe(failure).sentence) + ": " + client.path};
  }
  return token_revoke(client, refresh_token);
}

}  // namespace

command_answer login_cmd_list() {
  account_book book;
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    return tool_fail_with_code(failure, creds_path());
  }
  nlohmann::ordered_json accounts = nlohmann::ordered_json::array();
  std::string selected = chosen_email(book);
  for (const nlohmann::json& account : book.accounts) {
    std::string email = json_text_member(account, "email");
    if (email.empty()) continue;  // never chosen, so not an account to show
    nlohmann::ordered_json shown = {{"email", email},
                                    {"has_refresh", holds_refresh_token(account)},
                                    {"expires_at", json_int_member(account, "expires_at")},
                                    {"scope", json_text_member(account, "scope")}};
    shown.update(project_list_members(account, book.accounts, email == selected));
    accounts.push_back(shown);
  }
  return tool_answer_ok({{"ok", true}, {"selected", chosen_email(book)}, {"accounts", accounts}});
}

command_answer login_cmd_select(std::string_view email) {
  locked_file lock;
  if (!accounts_lock(lock)) return tool_fail_with_code(oauth_failure::busy, "");
  account_book book;
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    return tool_fail_with_code(failure, creds_path());
  }
  if (email.empty() || !account_find(book, email)) {
    return tool_fail_with_code(oauth_failure::unknown_account, email);
  }
  if (std::string failed = selection_write(email, book.accounts); !failed.empty()) {
    return tool_fail_with_code(oauth_failure::storage_failed, failed);
  }
  audit_switched(email);
  return tool_answer_ok({{"ok", true}, {"selected", email}});
}

command_answer login_cmd_logout(std::string_view email) {
  locked_file lock;
  if (!accounts_lock(lock)) return tool_fail_with_code(oauth_failure::busy, "");
  account_book book;
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    return tool_fail_with_code(failure, creds_path());
  }
  // Never another account than the one named, or the one the console shows.
  std::string target = email.empty() ? chosen_email(book) : std::string(email);
  std::optional<std::size_t> index = account_find(book, target);
  if (email.empty() && !index) return tool_fail_with_code(oauth_failure::no_account, "");
  // Every file the sign-out writes is checked before the revocation, which cannot be undone.
  if (std::string env_text; !env_file_read(env_text)) {
    return tool_fail_with_code(oauth_failure::env_unreadable, env_file_path());
  }
  if (!index) return logout_remains(book, target);

  // The steps run in an order that keeps the selection and GOOGLE_ACCOUNT on a stored account at
  // every point, and the account itself goes last: a run that dies between two steps leaves what
  // the next --logout of the same account completes.
  nlohmann::json before = book.accounts;
  nlohmann::json account = book.accounts[*index];
  book.accounts.erase(book.accounts.begin() + static_cast<std::ptrdiff_t>(*index));
  std::string selected = chosen_after_write(book);
  if (std::string failed = selection_write(selected, before); !failed.empty()) {
    return tool_fail_with_code(oauth_failure::storage_failed, failed);
  }
  store_notes notes;
  revocation_result revocation = revoke_account(account, notes);
  adc_cleanup adc = adc_remove_for(target);
  notes.insert(notes.end(), adc.notes.begin(), adc.notes.end());
  bool account_removed = account_book_write(book);
  audit_signed_out(target, revocation.confirmed);
  audit_adc_removed(adc.removed);

  // From the revocation on the sign-out has happened; what is left undone is said in words.
  if (revocation.already_gone) {
    notes.push_back("the sign-in server no longer knew the grant of " + target +
                    ": it was revoked or had expired already");
  }
  if (!revocation.confirmed) {
    notes.push_back("signed out of " + target +
                    " on this node, but the revocation was not confirmed (" + revocation.detail +
                    "); remove the node's access by hand on the account's " +
                    "third-party access page: " + third_party_access_page);
  }
  if (!account_removed) {
    notes.push_back("could not remove " + target + " from " + creds_path() +
                    "; run --logout with its e-mail address again");
  }
  return tool_answer_ok({{"ok", true},
                         {"email", target},
                         {"revoked", revocation.confirmed},
                         {"selected", selected},
                         {"adc_removed", adc.removed}},
                        std::move(notes));
}
