/*
 * Encodes the platform's SHA-256 digest as base64url; empty when hashing fails.
 */
#include "oauth/sha256.h"

#include "oauth/base64url.h"

std::string sha256_base64url(std::string_view data) {
  sha256_digest digest{};
  if (!sha256(data, digest)) return {};
  return base64url_encode(digest.data(), digest.size());
}
