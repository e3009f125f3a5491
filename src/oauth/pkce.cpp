/*
 * Draws random bytes, base64url-encodes them and wipes the raw bytes. It also hashes a verifier
 * into its S256 challenge. A failed draw gives empty text, which start checks for.
 */
#include "oauth/pkce.h"

#include <vector>

#include "oauth/base64url.h"
#include "oauth/sha256.h"
#include "platform/random_bytes.h"

secret_string pkce_random_text(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (!platform_random_bytes(raw.data(), raw.size())) return {};
  std::string encoded = base64url_encode(raw.data(), raw.size());
  platform_wipe(raw.data(), raw.size());
  return secret_taken_from(encoded);
}

std::string pkce_challenge(std::string_view verifier) {
  return sha256_base64url(verifier);
}
