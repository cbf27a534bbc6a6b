// PBKDF2-HMAC-SHA-256 (RFC 8018) over libcrypto's SHA-256 state functions. libcrypto's own
// PBKDF2 goes through its generic HMAC, which copies and frees digest contexts on every one of
// the hundreds of thousands of iterations a login runs: half its time. Here the HMAC key is
// absorbed once into an inner and an outer state, and each iteration copies those two plain
// structures. The low-level SHA-256 functions are deprecated in OpenSSL 3 in favour of EVP, but
// they are the same implementation (with the CPU's SHA extensions) without that overhead.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "crypto/backend.h"

namespace rz::crypto {
namespace {

constexpr std::size_t kBlock = 64;  // SHA-256 input block
constexpr std::size_t kDigest = SHA256_DIGEST_LENGTH;

// Everything that holds key material, wiped when the derivation ends on any path.
struct Work {
  std::array<std::uint8_t, kBlock> key{};
  std::array<std::uint8_t, kBlock> pad{};
  SHA256_CTX inner{}, outer{}, ctx{};
  std::array<std::uint8_t, kDigest> u{}, t{};
  ~Work() { OPENSSL_cleanse(this, sizeof *this); }

  // One HMAC of `u` (its previous value) into `u`, from the absorbed key states.
  void next() {
    ctx = inner;
    SHA256_Update(&ctx, u.data(), u.size());
    SHA256_Final(u.data(), &ctx);
    ctx = outer;
    SHA256_Update(&ctx, u.data(), u.size());
    SHA256_Final(u.data(), &ctx);
  }
};

}  // namespace

Status pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                    std::span<std::uint8_t> out) {
  if (iterations < 1) return Error("pbkdf2: iteration count must be at least 1");
  if ((out.size() + kDigest - 1) / kDigest > UINT32_MAX) return Error("pbkdf2: output too long");
  Work w;
  // HMAC keys longer than a block are replaced by their digest.
  if (password.size() > kBlock) {
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), w.key.data());
  } else {
    std::copy(password.begin(), password.end(), w.key.begin());
  }
  std::transform(w.key.begin(), w.key.end(), w.pad.begin(),
                 [](std::uint8_t b) { return b ^ 0x36; });
  SHA256_Init(&w.inner);
  SHA256_Update(&w.inner, w.pad.data(), w.pad.size());
  std::transform(w.key.begin(), w.key.end(), w.pad.begin(),
                 [](std::uint8_t b) { return b ^ 0x5c; });
  SHA256_Init(&w.outer);
  SHA256_Update(&w.outer, w.pad.data(), w.pad.size());

  for (std::uint32_t block = 1; (block - 1) * std::size_t{kDigest} < out.size(); ++block) {
    // U1 = HMAC(password, salt || INT(block)); Un = HMAC(password, Un-1); T = U1 ^ ... ^ Uc.
    const std::uint8_t index[4] = {
        static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
        static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
    w.ctx = w.inner;
    SHA256_Update(&w.ctx, salt.data(), salt.size());
    SHA256_Update(&w.ctx, index, sizeof index);
    SHA256_Final(w.u.data(), &w.ctx);
    w.ctx = w.outer;
    SHA256_Update(&w.ctx, w.u.data(), w.u.size());
    SHA256_Final(w.u.data(), &w.ctx);
    w.t = w.u;
    for (std::uint32_t i = 1; i < iterations; ++i) {
      w.next();
      for (std::size_t k = 0; k < kDigest; ++k) w.t[k] ^= w.u[k];
    }
    const std::size_t at = (block - 1) * std::size_t{kDigest};
    const std::size_t n = std::min(kDigest, out.size() - at);
    std::copy_n(w.t.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return {};
}

}  // namespace rz::crypto
