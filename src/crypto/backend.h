// The platform's cryptographic primitives: OpenSSL on Linux, CNG on Windows.
// Both backends pass the same test vectors (tests/unit/crypto).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace rz::crypto {

using Bytes = std::string;  // raw bytes; std::string keeps them contiguous and cheap to move
using Key32 = std::array<std::uint8_t, 32>;

// Name of the backend in use ("OpenSSL" or "CNG"), so tests can show which one ran.
std::string_view backendName();

// Fills `out` from the system's cryptographic random source.
Status randomBytes(std::span<std::uint8_t> out);

// PBKDF2 (RFC 8018) with HMAC-SHA-256.
Status pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                    std::span<std::uint8_t> out);

std::array<std::uint8_t, 32> sha256(std::string_view data);

// AES-256-GCM, 12-byte nonce, 16-byte tag appended to the ciphertext, no associated data.
Result<Bytes> gcmSeal(const Key32& key, std::span<const std::uint8_t, 12> nonce,
                      std::string_view plain);
// Fails on a wrong key, altered data or input shorter than the tag.
Result<Bytes> gcmOpen(const Key32& key, std::span<const std::uint8_t, 12> nonce,
                      std::string_view sealed);

// The same over one buffer, for large texts such as the vault: sealing turns the plain text in
// `buf` into ciphertext followed by the tag, without a second copy of the plain text; opening
// turns it back. On failure either one leaves `buf` empty, its former contents wiped.
Status gcmSealInPlace(const Key32& key, std::span<const std::uint8_t, 12> nonce, std::string& buf);
Status gcmOpenInPlace(const Key32& key, std::span<const std::uint8_t, 12> nonce, std::string& buf);

// Overwrites memory in a way the compiler cannot drop.
void wipe(void* p, std::size_t n);

}  // namespace rz::crypto
