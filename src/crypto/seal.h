// Key derivation and sealed JSON blobs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "crypto/backend.h"
#include "json/value.h"

namespace rz::crypto {

// Sealed JSON: base64 of the 12-byte nonce and of ciphertext followed by the tag.
struct blob {
  std::string IV;
  std::string CT;
};

// {"iv":...,"ct":...} in that order, compact.
std::string blobJSON(const blob& b);
// The same text as a value that the writers emit verbatim (inside larger documents).
json::Value blobValue(const blob& b);
// Reads "iv" and "ct" of an object as text (anything else reads as empty).
blob blobFrom(const json::Value& obj);

struct Derived {
  Key32 key{};
  std::string proof;  // base64 of SHA-256 of the second 32 bytes: 44 characters
  ~Derived() { wipe(key.data(), key.size()); }
};

// PBKDF2-HMAC-SHA-256 over master, one 0x00 byte, secret; 64 bytes: key, then proof material.
Result<Derived> derive(std::string_view master, std::string_view secret, std::string_view saltB64,
                       std::int64_t iterations);
// The key of `derive` alone, for keys that nobody proves: PBKDF2 computes its first 32 bytes on
// their own, so this costs half as much.
Result<Key32> deriveKey(std::string_view master, std::string_view secret, std::string_view saltB64,
                        std::int64_t iterations);

// Seals the compact JSON text of `v` (no HTML escapes) under a fresh nonce.
Result<blob> encryptJSON(const Key32& key, const json::Value& v);
// Opens `b`; the plain text must hold a JSON object. Bad base64 or a nonce that is not 12
// bytes fails with the text "blob"; a failed authentication with the cipher's error.
Result<json::Value> decryptJSON(const Key32& key, const blob& b);

// Upper-cased, filtered to A-Z and 2-9, grouped by five with "-".
std::string normSecret(std::string_view typed);

}  // namespace rz::crypto
