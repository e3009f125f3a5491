#include "tools/token_commands.h"

#include <cstdint>
#include <string>
#include <utility>

#include "oauth/account_refresh.h"
#include "oauth/client_file.h"
#include "oauth/json_fields.h"
#include "oauth/server_checks.h"
#include "oauth/token_exchange.h"
#include "platform/platform.h"
#include "state/locations.h"
#include "store/accounts_store.h"
#include "store/client_file_load.h"
#include "store/env_file.h"
#include "tools/audit_log.h"

namespace {

// A printed token must outlive the caller's use of it by a margin.
constexpr std::int64_t print_min_lifetime_seconds = std::int64_t{5} * 60;

struct refreshed {
  std::string email;
  secret_string access_token;
  std::int64_t expires_at = 0;
  std::string project_id;
  std::string detail;
  store_notes notes;  // the client file's warning
};

std::string project_of(const oauth_client& client) {
  std::string text;
  env_file_read(text);  // only read: one that cannot be read is left alone
  std::string project = env_text_value(text, "GOOGLE_PROJECT_ID");
  return project.empty() ? client.project_id : project;
}

// Under the caller's lock: read, exchange, write. The refresh token is read afresh here, so a
// rotated one that an earlier holder of the lock stored is the one spent.
oauth_failure refresh_chosen(account_book& book, refreshed& out) {
  std::size_t chosen = 0;
  if (oauth_failure failure = account_book_in_use(book, chosen, out.detail);
      failure != oauth_failure::none) {
    return failure;
  }
  nlohmann::json& account = book.accounts[chosen];

  oauth_client client;
  if (oauth_failure failure = client_file_load(client, out.notes); failure != oauth_failure::none) {
    out.detail = client.path;
    return failure;
  }
  if (oauth_failure failure = account_refresh(account, client, out.detail);
      failure != oauth_failure::none) {
    return failure;
  }
  out.email = json_text_member(account, "email");
  out.access_token = json_secret_member(account, "access_token");
  out.expires_at = json_int_member(account, "expires_at");
  out.project_id = project_of(client);
  if (!account_book_write(book)) {
    out.detail = creds_path();
    return oauth_failure::storage_failed;
  }
  return oauth_failure::none;
}

oauth_failure refresh_locked(refreshed& out) {
  locked_file lock;
  if (!accounts_lock(lock)) return oauth_failure::busy;
  account_book book;
  if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
    out.detail = creds_path();
    return failure;
  }
  return refresh_chosen(book, out);
}

// The chosen account's access token when it still has the margin left and is fit to print, else
// empty.
secret_string usable_token(const account_book& book) {
  std::size_t chosen = 0;
  std::string unused;
  if (account_book_in_use(book, chosen, unused) != oauth_failure::none) return {};
  return account_live_token(book.accounts[chosen], print_min_lifetime_seconds);
}

}  // namespace

command_answer token_cmd_local() {
  refreshed out;
  if (oauth_failure failure = refresh_locked(out); failure != oauth_failure::none) {
    return audited_as(audit_refusal::refresh,
                      tool_fail_with_sentence(failure, out.detail, std::move(out.notes)));
  }
  return tool_answer_ok({{"ok", true},
                         {"email", out.email},
                         {"project_id", out.project_id},
                         {"expires_at", out.expires_at}},
                        std::move(out.notes));
}

command_answer token_cmd_print() {
  account_book book;
  refreshed out;
  secret_string token =
      account_book_read(book) == oauth_failure::none ? usable_token(book) : secret_string();
  if (token.empty()) {
    // Read again under the lock: another run may have refreshed while this one waited.
    locked_file lock;
    if (!accounts_lock(lock)) return tool_fail_with_sentence(oauth_failure::busy, "");
    if (oauth_failure failure = account_book_read(book); failure != oauth_failure::none) {
      return tool_fail_with_sentence(failure, creds_path());
    }
    token = usable_token(book);
    if (token.empty()) {
      if (oauth_failure failure = refresh_chosen(book, out); failure != oauth_failure::none) {
        return audited_as(audit_refusal::refresh,
                          tool_fail_with_sentence(failure, out.detail, std::move(out.notes)));
      }
      token = out.access_token;
    }
  }
  return tool_answer_text(token, std::move(out.notes));
}
