// Google's application default credentials: the "authorized_user" JSON that Google's client
// libraries read, written for the node's account so that programs using those libraries act as it.
// A record beside the accounts file keeps where each was written, and a fingerprint of what, so
// that signing the account out removes the file again, and only while it still holds what was
// written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "oauth/client_file.h"
#include "store/store_notes.h"

// Where the libraries look: $CLOUDSDK_CONFIG/application_default_credentials.json, else
// ~/.config/gcloud/application_default_credentials.json. Empty without a home directory.
std::string adc_default_path();

// The record of the files written, beside the accounts file.
std::string adc_record_path();

// The file's content; quota_project may be empty.
secret_string adc_document(const oauth_client& client, std::string_view refresh_token,
                           std::string_view quota_project);

// Why no credentials file may be written at the path, as a sentence naming it, or empty: it is one
// of the tools' own state files, or a file that is there already and is no authorized_user
// document (whatever it is, it is not ours to replace).
std::string adc_target_fault(const std::string& path);

// Writes the file and records it for the account. Under the accounts lock. False when either could
// not be written.
bool adc_write(const std::string& path, std::string_view email, std::string_view content,
               store_notes& notes);

struct adc_cleanup {
  std::vector<std::string> removed;  // the files removed
  std::size_t forgotten = 0;         // the record's entries for the account that were dropped
  store_notes notes;                 // the files left where they are, and why
};

// Removes the files recorded for the account that are still the running user's regular files
// holding what was written, and forgets them; the others are named in the notes. Under the
// accounts lock.
adc_cleanup adc_remove_for(std::string_view email);
