/*
 * Implements base32 encoding and decoding of secrets and six-digit time-based codes: totpCode
 * hashes the 30-second step counter with HMAC-SHA-1 and truncates it, and totpAccepts compares a
 * code against three neighbouring steps.
 */
#include "totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace rz::devservice {
namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

std::string base32Encode(std::string_view bytes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      // Takes the oldest five unread bits; bits shifted past the 32-bit top are already consumed.
      out += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Zero-pads the last 1 to 4 bits into one character; no '=' is added.
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 31];
  return out;
}

std::optional<std::string> base32Decode(std::string_view text) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(pos);
    bits += 5;
    // Leftover bits under 8 at the end are dropped.
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

std::string totpCode(std::string_view key, std::int64_t unixSeconds) {
  // Example: 59 seconds gives step 1, written big-endian into msg.
  std::uint64_t step = static_cast<std::uint64_t>(unixSeconds / 30);
  unsigned char msg[8];
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(step & 0xFF);
    step >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, mac, &len);
  // The low nibble picks an offset of at most 15, so off+3 stays within SHA-1's 20 bytes.
  int off = mac[len - 1] & 0x0F;
  std::uint32_t bin = (static_cast<std::uint32_t>(mac[off] & 0x7F) << 24) |
                      (static_cast<std::uint32_t>(mac[off + 1]) << 16) |
                      (static_cast<std::uint32_t>(mac[off + 2]) << 8) | mac[off + 3];
  char buf[8];
  // Zero-pads to six digits, e.g. 1234 becomes "001234".
  std::snprintf(buf, sizeof buf, "%06u", bin % 1000000u);
  return buf;
}

bool totpAccepts(std::string_view key, std::string_view code, std::int64_t unixSeconds) {
  for (int d = -1; d <= 1; ++d) {
    if (totpCode(key, unixSeconds + d * 30) == code) return true;
  }
  return false;
}

}  // namespace rz::devservice
