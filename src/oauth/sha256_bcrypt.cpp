/*
 * Computes SHA-256 through Windows BCrypt, opening a provider and a hash object for each call and
 * releasing both whichever step fails.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "oauth/sha256.h"

bool sha256(std::string_view data, sha256_digest& out) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
    return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The chain stops at the first call that returns nonzero, so the hash is destroyed only if it
  // was created.
  bool done = BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
              BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                             static_cast<ULONG>(data.size()), 0) == 0 &&
              BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0) == 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(provider, 0);
  return done;
}
