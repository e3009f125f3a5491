// The claims of an ID token. The token comes straight from the token endpoint over a checked
// connection, so its signature is not verified here: the connection already vouches for it.
#pragma once

#include <string>
#include <string_view>

struct id_token_claims {
  std::string email;
  std::string sub;  // the account's lasting id; empty unless plain visible ASCII of sane length
  std::string hd;   // a Workspace account's domain; empty unless a plain host name
  bool for_client = false;  // `aud` is the client id, or an array holding it
};

// The `email` claim, or empty when the token is malformed or carries none.
std::string id_token_email(std::string_view id_token);

// The claims the tools keep, checked as described above; the e-mail as id_token_email gives it.
id_token_claims id_token_read(std::string_view id_token, std::string_view client_id);
