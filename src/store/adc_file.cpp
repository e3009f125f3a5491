/*
 * Writes Google application default credentials files for an account and keeps a JSON array record
 * of each one written, so that signing out can remove them again. adc_target_fault decides whether
 * a path may take a file, adc_document builds the content, and adc_write replaces the file and
 * then records it. Each record entry holds the e-mail, the path and a SHA-256 fingerprint of the
 * content. adc_remove_for walks the record and removes only files that still match. Both record
 * updates read, edit and rewrite the whole record, which is why they run under the accounts lock.
 */
#include "store/adc_file.h"

#include <nlohmann/json.hpp>

#include "oauth/json_fields.h"
#include "oauth/sha256.h"
#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "state/locations.h"
#include "store/accounts_store.h"
#include "store/env_file.h"
#include "store/pending_marker.h"

namespace {

constexpr std::string_view adc_file_name = "application_default_credentials.json";
constexpr std::string_view record_file_name = "lumenhollow_adc.json";
constexpr std::string_view adc_type = "authorized_user";
// The libraries refresh at this address unless the file names another.
constexpr std::string_view google_token_uri = "https://oauth2.googleapis.com/token";

// Enough to tell whether a file was changed since it was written.
std::string fingerprint(std::string_view content) {
  // A base64url SHA-256 digest; adc_remove_for compares it with the entry's sha256 member.
  return sha256_base64url(content);
}

// An unusable record holds nothing worth keeping: it lists files, not secrets. It is read as
// empty, and the files it may have named are left where they are.
nlohmann::json record_read(store_notes& notes) {
  std::string path = adc_record_path();
  heap_text text = read_file(path.c_str());
  // An absent record is simply empty, with no warning; a file that is there but cannot be read
  // falls through to the warning.
  if (!text && !platform_exists_not_dir(path.c_str())) return nlohmann::json::array();
  nlohmann::json record;
  // Only a parsed JSON array is kept; an object, an over-deep document or broken text all come out
  // empty with a note.
  if (text && json_parse_state(text.get(), record) == state_json::parsed && record.is_array()) {
    return record;
  }
  notes.push_back("warning: " + path +
                  " cannot be read as a list of credentials files; it was taken as empty");
  return nlohmann::json::array();
}

bool record_write(const nlohmann::json& record) {
  // An empty record is removed rather than written as an empty array, so forgetting the last entry
  // leaves no file behind.
  return (record.empty() ? platform_remove_file(adc_record_path())
                         : platform_replace_file(adc_record_path(), json_line(record))) != 0;
}

// Whether two paths lead to one place: the same text, the same existing file, or the same name in
// the same existing directory (for a file not made yet).
bool same_place(const std::string& first, const std::string& second) {
  // Two spellings of one existing file meet the first test; the second covers a target not made
  // yet, matching its name part and an existing directory.
  if (first == second || platform_same_file(first, second)) return true;
  return path_name_part(first) == path_name_part(second) &&
         platform_same_file(path_dir_part(first), path_dir_part(second));
}

bool is_state_file(const std::string& path) {
  path_1024 selected;
  selected_account_path(selected);
  path_1024 client;
  client_path(client);
  // Includes the lock and the record itself; a credentials file written over any of them would
  // destroy that state.
  const std::string state_files[] = {creds_path(),     creds_lock_path(), selected.c_str(),
                                     env_file_path(),  pending_path(),    client.c_str(),
                                     adc_record_path()};
  for (const std::string& state_file : state_files) {
    if (same_place(path, state_file)) return true;
  }
  return false;
}

}  // namespace

std::string adc_default_path() {
  const char* config = platform_env("CLOUDSDK_CONFIG");
  // An empty CLOUDSDK_CONFIG counts as unset.
  if (config != nullptr && config[0] != '\0') {
    std::string path(config);
    return path.append(platform_separator()).append(adc_file_name);
  }
  const char* home = home_dir();
  std::string path = platform_user_config_dir(home == nullptr ? "" : home);
  // The empty result is what callers get as no default path.
  if (path.empty()) return {};
  std::string_view separator = platform_separator();
  return path.append(separator).append("gcloud").append(separator).append(adc_file_name);
}

std::string adc_record_path() {
  std::string path(platform_dir_part(creds_path()));
  // The record name is appended with no separator added, so this relies on the directory part
  // ending in one.
  return path.append(record_file_name);
}

secret_string adc_document(const oauth_client& client, std::string_view refresh_token,
                           std::string_view quota_project) {
  // An ordered_json, so the members come out in this order with type first.
  nlohmann::ordered_json document = {{"type", adc_type},
                                     {"client_id", client.client_id},
                                     {"client_secret", std::string(client.client_secret)},
                                     {"refresh_token", std::string(refresh_token)}};
  // It holds the client secret and refresh token, so it is wiped on leaving, after
  // json_secret_line has made the returned text.
  json_wiped_on_exit wiped(document);
  if (!quota_project.empty()) document["quota_project_id"] = quota_project;
  // Without token_uri the libraries use their default address, so the member is written only for a
  // client that refreshes elsewhere.
  if (client.token_uri != google_token_uri) document["token_uri"] = client.token_uri;
  return json_secret_line(document);
}

std::string adc_target_fault(const std::string& path) {
  // State files are refused before anything is read, even when absent.
  if (is_state_file(path)) return path + " is one of the sign-in tools' own state files";
  if (!platform_path_standing(path).exists) return {};
  wiped_heap_text text(read_file(path.c_str()).release());
  nlohmann::json document;
  json_wiped_on_exit wiped(document);
  // Unreadable text, non-JSON, a non-object or another type (such as a service-account key) are
  // all refused.
  if (!text || json_parse_state(text.get(), document) != state_json::parsed ||
      !document.is_object() || json_text_member(document, "type") != adc_type) {
    return path + " is there already and is not an " + std::string(adc_type) +
           " credentials file; it was left as it is";
  }
  return {};
}

bool adc_write(const std::string& path, std::string_view email, std::string_view content,
               store_notes& notes) {
  // If the file cannot be written, the record is left untouched; if only the record fails, the
  // file stays unrecorded and false is returned.
  if (!platform_replace_file(path, content)) return false;
  nlohmann::json record = record_read(notes);
  // The file written last at a path is the one there now.
  nlohmann::json kept = nlohmann::json::array();
  // Drops an earlier entry with this exact path text, whichever account it was for, so the new
  // entry is the only one for that text.
  for (const nlohmann::json& entry : record) {
    if (json_text_member(entry, "path") != path) kept.push_back(entry);
  }
  kept.push_back({{"email", email}, {"path", path}, {"sha256", fingerprint(content)}});
  return record_write(kept);
}

adc_cleanup adc_remove_for(std::string_view email) {
  adc_cleanup cleanup;
  nlohmann::json record = record_read(cleanup.notes);
  nlohmann::json kept = nlohmann::json::array();
  for (const nlohmann::json& entry : record) {
    if (!entry.is_object() || json_text_member(entry, "email") != email) {
      kept.push_back(entry);
      continue;
    }
    std::string path = json_text_member(entry, "path");
    // The record is the tools' own, but what it names is removed only when it could be ours.
    if (!platform_path_is_absolute(path) || is_state_file(path)) {
      cleanup.notes.push_back("left " + path +
                              " as it is: the record does not name it as a credentials file");
      continue;
    }
    if (!platform_is_own_file(path)) {
      if (platform_path_standing(path).exists) {
        cleanup.notes.push_back("left " + path + " as it is: it is not a regular file of yours");
      }
      // Either way the entry is forgotten.
      continue;  // else gone already
    }
    wiped_heap_text text(read_file(path.c_str()).release());
    // A file whose digest differs, or that cannot be read, stays and its entry is forgotten.
    if (!text || fingerprint(text.get()) != json_text_member(entry, "sha256")) {
      cleanup.notes.push_back("left " + path +
                              " as it is: it has changed since it was written for this account");
      continue;
    }
    if (platform_remove_file(path)) {
      cleanup.removed.push_back(path);
    } else {
      cleanup.notes.push_back("could not remove " + path);
      // Only a failed removal keeps its entry, so a later sign-out can try again.
      kept.push_back(entry);
    }
  }
  // Example: 3 entries, 2 for the account, one removed and one changed: kept holds 1, forgotten is
  // 2.
  cleanup.forgotten = record.size() - kept.size();
  if (kept.size() != record.size() && !record_write(kept)) {
    cleanup.notes.push_back("could not update " + adc_record_path());
  }
  return cleanup;
}
