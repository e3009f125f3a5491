// The OAuth client the operator downloaded: a "Desktop app" client's JSON, {"installed":{...}}.
// The client secret is read from here and nowhere else.
#pragma once

#include <string>
#include <string_view>

#include "oauth/failure.h"
#include "platform/wipe.h"

struct oauth_client {
  std::string client_id;
  secret_string client_secret;
  std::string project_id;  // may be empty
  std::string auth_uri;
  std::string token_uri;
  std::string revoke_uri;    // Google's when the file names none
  std::string redirect_uri;  // the first loopback http:// one, else http://localhost
  std::string path;          // where it was read from, for messages
};

// The file's text read into the record: none, or client_invalid (not JSON, nested too deeply, a
// required member missing, or an address that tokens may not travel to).
oauth_failure client_file_parse(std::string_view text, oauth_client& client);
