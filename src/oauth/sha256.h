// SHA-256 from the system's cryptography: libcrypto on POSIX, BCrypt on Windows.
#pragma once

#include <array>
#include <string>
#include <string_view>

using sha256_digest = std::array<unsigned char, 32>;

// The digest in `out`; false when the provider fails.
bool sha256(std::string_view data, sha256_digest& out);

// base64url(SHA-256(data)), as the PKCE challenge and a file's fingerprint both need it; empty when
// the provider fails.
std::string sha256_base64url(std::string_view data);
