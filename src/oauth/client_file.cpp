/*
 * Reads the downloaded OAuth client JSON into an oauth_client, filling the fields from the
 * "installed" object and then rejecting the record unless the id and secret are present, the auth
 * address has an http or https host and the token address is https or loopback http. The redirect
 * address is picked from redirect_uris, and the revoke address falls back to Google's.
 */
#include "oauth/client_file.h"

#include "net/url_text.h"
#include "oauth/json_fields.h"

namespace {

constexpr char default_redirect_uri[] = "http://localhost";
constexpr char google_revoke_uri[] = "https://oauth2.googleapis.com/revoke";

std::string loopback_redirect(const nlohmann::json& installed) {
  auto uris = installed.find("redirect_uris");
  if (uris == installed.end() || !uris->is_array()) return default_redirect_uri;
  for (const nlohmann::json& uri : *uris) {
    if (!uri.is_string()) continue;
    const std::string& text = uri.get_ref<const std::string&>();
    if (text.starts_with("http://") && url_host_is_loopback(url_host(text))) return text;
  }
  return default_redirect_uri;
}

// Tokens travel only over https, or plain http that never leaves this machine.
bool usable_token_uri(const std::string& uri) {
  return uri.starts_with("https://")
             ? !url_host(uri).empty()
             : uri.starts_with("http://") && url_host_is_loopback(url_host(uri));
}

}  // namespace

oauth_failure client_file_parse(std::string_view text, oauth_client& client) {
  nlohmann::json document;
  // Set up before parsing so that it covers the document on every return below.
  json_wiped_on_exit wiped(document);
  // Anything that does not parse to a JSON object is client_invalid.
  if (json_parse_state(text, document) != state_json::parsed || !document.is_object()) {
    return oauth_failure::client_invalid;
  }
  auto installed = document.find("installed");
  if (installed == document.end() || !installed->is_object()) return oauth_failure::client_invalid;

  // The fields are filled before the checks, so after client_invalid the record may hold part of
  // the file; only a none result means it is complete.
  client.client_id = json_text_member(*installed, "client_id");
  client.client_secret = json_secret_member(*installed, "client_secret");
  client.project_id = json_text_member(*installed, "project_id");
  client.auth_uri = json_text_member(*installed, "auth_uri");
  client.token_uri = json_text_member(*installed, "token_uri");
  client.revoke_uri = json_text_member(*installed, "revoke_uri");
  if (client.revoke_uri.empty()) client.revoke_uri = google_revoke_uri;
  client.redirect_uri = loopback_redirect(*installed);
  if (client.client_id.empty() || client.client_secret.empty() ||
      url_host(client.auth_uri).empty() || !usable_token_uri(client.token_uri)) {
    return oauth_failure::client_invalid;
  }
  return oauth_failure::none;
}
