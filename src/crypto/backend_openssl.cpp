// OpenSSL 3 libcrypto backend (Linux).
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "crypto/backend.h"

namespace rz::crypto {
namespace {

// Fetched once: OpenSSL's implicit fetches would look the algorithms up on every call.
struct Algorithms {
  // A failed fetch leaves null here: sha256 then aborts, and startGcm reports a setup failure.
  EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  EVP_CIPHER* aesGcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);

  ~Algorithms() {
    // Both free functions accept null, so a failed fetch needs no check here.
    EVP_MD_free(sha256);
    EVP_CIPHER_free(aesGcm);
  }
};

const Algorithms& algorithms() {
  static const Algorithms algs;  // thread-safe initialisation
  return algs;
}

struct CipherCtxFree {
  // This deleter lets every early return free the context.
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

constexpr std::size_t kTagLen = 16;
// EVP update calls take an int length.
constexpr std::size_t kChunk = std::size_t{1} << 30;

const char kAuthFailed[] = "cipher: message authentication failed";
const char kSetupFailed[] = "cipher: cannot set up AES-256-GCM";

void discard(std::string& buf) {
  wipe(buf.data(), buf.size());
  buf.clear();
}

const std::uint8_t* bytes(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Returns null on any failure. Passing encrypt as false sets up decryption, with the same key and
// nonce handling.
CipherCtx startGcm(const Key32& key, std::span<const std::uint8_t, 12> nonce, bool encrypt) {
  const EVP_CIPHER* aes = algorithms().aesGcm;
  if (aes == nullptr) return nullptr;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  // GCM's default IV length is 12, so key and nonce go in with the first call.
  if (EVP_CipherInit_ex2(ctx.get(), aes, key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1)
    return nullptr;
  return ctx;
}

bool update(EVP_CIPHER_CTX* ctx, std::string_view in, std::uint8_t* out) {
  std::size_t done = 0;
  while (done < in.size()) {
    std::size_t n = std::min(kChunk, in.size() - done);
    int outl = 0;
    // In and out may be the same buffer. GCM emits exactly as many bytes as it consumes, so a
    // different outl is treated as failure.
    if (EVP_CipherUpdate(ctx, out + done, &outl, bytes(in) + done, static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(outl) != n)
      return false;
    done += n;
  }
  return true;
}

}  // namespace

std::string_view backendName() {
  return "OpenSSL";
}

Status randomBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // RAND_bytes takes an int length, so large requests are filled in chunks of at most INT_MAX
    // bytes.
    std::size_t n = std::min<std::size_t>(out.size() - done, INT_MAX);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1)
      return Error("crypto/rand: random source failed");
    done += n;
  }
  return {};
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::array<std::uint8_t, 32> digest{};
  const EVP_MD* md = algorithms().sha256;
  unsigned int len = 0;
  // SHA-256 cannot fail on valid input; a missing algorithm is a broken installation.
  if (md == nullptr || EVP_Digest(data.data(), data.size(), digest.data(), &len, md, nullptr) != 1)
    std::abort();
  return digest;
}

Status gcmSealInPlace(const Key32& key, std::span<const std::uint8_t, 12> nonce, std::string& buf) {
  CipherCtx ctx = startGcm(key, nonce, true);
  if (!ctx) {
    discard(buf);
    return Error(kSetupFailed);
  }
  std::uint8_t tag[kTagLen];
  auto* p = reinterpret_cast<std::uint8_t*>(buf.data());
  int finl = 0;
  // For GCM, Final emits no bytes, so finl stays 0 and nothing lands past the end of the buffer.
  // The tag can only be read after Final.
  if (!update(ctx.get(), buf, p) || EVP_CipherFinal_ex(ctx.get(), p + buf.size(), &finl) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, tag) != 1) {
    discard(buf);
    return Error("cipher: sealing failed");
  }
  // Appended only now, so a reallocation copies ciphertext, never plain text.
  buf.append(reinterpret_cast<const char*>(tag), kTagLen);
  return {};
}

Status gcmOpenInPlace(const Key32& key, std::span<const std::uint8_t, 12> nonce, std::string& buf) {
  if (buf.size() < kTagLen) {
    discard(buf);
    return Error(kAuthFailed);
  }
  const std::size_t bodyLen = buf.size() - kTagLen;
  std::uint8_t tag[kTagLen];
  // The tag is copied out before the resize drops it from buf.
  std::copy(buf.end() - kTagLen, buf.end(), tag);
  buf.resize(bodyLen);
  CipherCtx ctx = startGcm(key, nonce, false);
  if (!ctx) {
    discard(buf);
    return Error(kSetupFailed);
  }
  auto* p = reinterpret_cast<std::uint8_t*>(buf.data());
  int finl = 0;
  // The expected tag must be set before Final, because Final is where GCM compares tags and
  // returns non-1 on a mismatch.
  if (!update(ctx.get(), buf, p) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), p + bodyLen, &finl) != 1) {
    // Unauthenticated plain text never leaves this function.
    discard(buf);
    return Error(kAuthFailed);
  }
  return {};
}

void wipe(void* p, std::size_t n) {
  // OPENSSL_cleanse is not optimised away like a plain memset before free.
  if (n != 0) OPENSSL_cleanse(p, n);
}

}  // namespace rz::crypto
