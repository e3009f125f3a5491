/*
 * Decodes the payload part of an ID token into JSON without checking its signature, and picks out
 * the e-mail, subject, hosted domain and whether the audience names the client. The subject and
 * domain are kept only when they pass shape checks. A token that cannot be split, decoded or
 * parsed leaves the lookups working on a null or discarded JSON value.
 */
#include "oauth/id_token.h"

#include "oauth/base64url.h"
#include "oauth/json_fields.h"
#include "oauth/server_checks.h"

namespace {

// Google's subject ids are 21 digits; anything far longer is not one.
constexpr std::size_t sub_limit_bytes = 255;

nlohmann::json payload_of(std::string_view id_token) {
  // header.payload.signature
  std::size_t first = id_token.find('.');
  // Needs at least two dots; only the text between the first and the second is decoded, so "a.b"
  // fails and anything after the second dot is ignored.
  if (first == std::string_view::npos) return {};
  std::size_t second = id_token.find('.', first + 1);
  if (second == std::string_view::npos) return {};
  std::optional<std::string> payload =
      base64url_decode(id_token.substr(first + 1, second - first - 1));
  if (!payload) return {};
  // With exceptions off, text that is not JSON yields a discarded value instead of throwing.
  return nlohmann::json::parse(*payload, nullptr, false);
}

bool host_name_is_plain(std::string_view host) {
  // Allows only ASCII letters, digits, '-' and '.', up to 253 characters: "example.com" passes,
  // while "exa mple.com" and an empty hd fail.
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

bool audience_holds(const nlohmann::json& claims, std::string_view client_id) {
  auto aud = claims.find("aud");
  // An empty client id never matches, not even an empty aud.
  if (aud == claims.end() || client_id.empty()) return false;
  // A single string must equal the client id; an array holds it when any string entry equals it;
  // any other type never matches.
  if (aud->is_string()) return aud->get_ref<const std::string&>() == client_id;
  if (!aud->is_array()) return false;
  for (const nlohmann::json& entry : *aud) {
    if (entry.is_string() && entry.get_ref<const std::string&>() == client_id) return true;
  }
  return false;
}

}  // namespace

std::string id_token_email(std::string_view id_token) {
  return json_text_member(payload_of(id_token), "email");
}

id_token_claims id_token_read(std::string_view id_token, std::string_view client_id) {
  nlohmann::json claims = payload_of(id_token);
  id_token_claims read;
  read.email = json_text_member(claims, "email");
  read.sub = json_text_member(claims, "sub");
  // A sub over 255 bytes, or one that fails server_token_is_clean, is cleared rather than
  // shortened.
  if (read.sub.size() > sub_limit_bytes || !server_token_is_clean(read.sub)) read.sub.clear();
  read.hd = json_text_member(claims, "hd");
  if (!host_name_is_plain(read.hd)) read.hd.clear();
  read.for_client = audience_holds(claims, client_id);
  return read;
}
