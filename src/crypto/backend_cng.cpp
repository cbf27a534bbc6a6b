// Windows CNG backend (bcrypt.dll).
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "crypto/backend.h"

namespace rz::crypto {
namespace {

// NTSTATUS values with the top bit clear (success and informational codes) count as success;
// warnings and errors are negative.
bool succeeded(NTSTATUS s) {
  return s >= 0;
}

// Providers are opened once: opening one costs far more than the hash or cipher call.
struct Algorithms {
  // The HMAC flag makes this provider usable as the PRF that BCryptDeriveKeyPBKDF2 needs. A
  // provider that fails to open stays null here and is checked at each use, so start-up never
  // fails.
  BCRYPT_ALG_HANDLE hmacSha256 = open(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM, 0);
  BCRYPT_ALG_HANDLE aesGcm = openGcm();

  ~Algorithms() {
    // Only the handles that actually opened are closed.
    for (BCRYPT_ALG_HANDLE h : {hmacSha256, sha256, aesGcm})
      if (h != nullptr) BCryptCloseAlgorithmProvider(h, 0);
  }

  static BCRYPT_ALG_HANDLE open(LPCWSTR id, ULONG flags) {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&h, id, nullptr, flags))) return nullptr;
    return h;
  }

  static BCRYPT_ALG_HANDLE openGcm() {
    BCRYPT_ALG_HANDLE h = open(BCRYPT_AES_ALGORITHM, 0);
    if (h == nullptr) return nullptr;
    // BCryptSetProperty takes untyped mutable bytes; the casts only satisfy its signature, and the
    // string is only read.
    auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM));
    // sizeof on the wide literal counts its bytes including the terminating null.
    ULONG modeSize = static_cast<ULONG>(sizeof(BCRYPT_CHAIN_MODE_GCM));
    // If GCM cannot be set, the AES provider is closed, so a handle in another chaining mode is
    // never handed out.
    if (!succeeded(BCryptSetProperty(h, BCRYPT_CHAINING_MODE, mode, modeSize, 0))) {
      BCryptCloseAlgorithmProvider(h, 0);
      return nullptr;
    }
    return h;
  }
};

const Algorithms& algorithms() {
  // The first caller opens all three providers and later calls share them; they close at program
  // exit.
  static const Algorithms algs;  // thread-safe initialisation
  return algs;
}

// A key object for one seal or open; destroyed before the caller sees the result.
class GcmKey {
 public:
  // A missing provider or a failed key generation leaves h_ null, so callers must test get()
  // before use.
  explicit GcmKey(const Key32& key) {
    BCRYPT_ALG_HANDLE aes = algorithms().aesGcm;
    if (aes == nullptr ||
        !succeeded(BCryptGenerateSymmetricKey(aes, &h_, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                              static_cast<ULONG>(key.size()), 0)))
      h_ = nullptr;
  }
  ~GcmKey() {
    if (h_ != nullptr) BCryptDestroyKey(h_);
  }
  // Copying is deleted because two copies would destroy the same key handle twice.
  GcmKey(const GcmKey&) = delete;
  GcmKey& operator=(const GcmKey&) = delete;
  BCRYPT_KEY_HANDLE get() const { return h_; }

 private:
  BCRYPT_KEY_HANDLE h_ = nullptr;
};

constexpr std::size_t kTagLen = 16;
const char kAuthFailed[] = "cipher: message authentication failed";
const char kSetupFailed[] = "cipher: cannot set up AES-256-GCM";

void discard(std::string& buf) {
  // The bytes are wiped before clear, because clear alone would leave them in the allocation.
  wipe(buf.data(), buf.size());
  buf.clear();
}

PUCHAR mut(const void* p) {
  return static_cast<PUCHAR>(const_cast<void*>(p));
}

// CNG rejects a null buffer pointer even for zero bytes.
PUCHAR nonNull(const void* p) {
  // This byte is returned only for a null pointer, and callers pass it with a length of zero.
  static UCHAR empty = 0;
  return p != nullptr ? mut(p) : &empty;
}

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO authInfo(std::span<const std::uint8_t, 12> nonce,
                                               std::uint8_t* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  // The macro zeroes the struct and fills in its size and version fields, which CNG checks.
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = mut(nonce.data());
  info.cbNonce = static_cast<ULONG>(nonce.size());
  // Sealing writes the computed tag here, and opening compares the received tag against it, so the
  // buffer must hold kTagLen bytes.
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(kTagLen);
  return info;
}

}  // namespace

std::string_view backendName() {
  return "CNG";
}

Status randomBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // BCryptGenRandom takes a 32-bit ULONG length, so large requests are filled in pieces. For
    // example, 5,000,000,000 bytes go as 4,294,967,295 and then 705,032,705.
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, ULONG_MAX));
    // A null algorithm handle with this flag draws from the system RNG without opening a provider.
    if (!succeeded(BCryptGenRandom(nullptr, out.data() + done, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return Error("crypto/rand: random source failed");
    done += n;
  }
  return {};
}

Status pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                    std::span<std::uint8_t> out) {
  if (iterations < 1) return Error("pbkdf2: iteration count must be at least 1");
  BCRYPT_ALG_HANDLE prf = algorithms().hmacSha256;
  if (prf == nullptr) return Error("pbkdf2: algorithm unavailable");
  // The lengths are checked before the narrowing casts below, so none is silently truncated.
  if (password.size() > ULONG_MAX || salt.size() > ULONG_MAX || out.size() > ULONG_MAX)
    return Error("pbkdf2: input too long");
  NTSTATUS s =
      BCryptDeriveKeyPBKDF2(prf, nonNull(password.data()), static_cast<ULONG>(password.size()),
                            nonNull(salt.data()), static_cast<ULONG>(salt.size()), iterations,
                            nonNull(out.data()), static_cast<ULONG>(out.size()), 0);
  if (!succeeded(s)) return Error("pbkdf2: derivation failed");
  return {};
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::array<std::uint8_t, 32> digest{};
  BCRYPT_ALG_HANDLE alg = algorithms().sha256;
  // SHA-256 cannot fail on valid input; a missing provider is a broken system.
  if (alg == nullptr || data.size() > ULONG_MAX ||
      !succeeded(BCryptHash(alg, nullptr, 0, nonNull(data.data()), static_cast<ULONG>(data.size()),
                            digest.data(), static_cast<ULONG>(digest.size()))))
    std::abort();
  return digest;
}

Status gcmSealInPlace(const Key32& key, std::span<const std::uint8_t, 12> nonce, std::string& buf) {
  // This check keeps the ULONG cast of the buffer size below exact.
  if (buf.size() > ULONG_MAX) {
    discard(buf);
    return Error("cipher: message too long");
  }
  GcmKey k(key);
  if (k.get() == nullptr) {
    discard(buf);
    return Error(kSetupFailed);
  }
  const ULONG len = static_cast<ULONG>(buf.size());
  std::uint8_t tag[kTagLen];
  auto info = authInfo(nonce, tag);
  PUCHAR p = nonNull(buf.data());
  ULONG written = 0;
  // CNG encrypts in place when input and output are the same buffer.
  NTSTATUS s = BCryptEncrypt(k.get(), p, len, &info, nullptr, 0, p, len, &written, 0);
  // GCM output is as long as its input, so any other count is treated as failure, and the buffer
  // is wiped rather than returned half-processed.
  if (!succeeded(s) || written != len) {
    discard(buf);
    return Error("cipher: sealing failed");
  }
  // Appended only now, so a reallocation copies ciphertext, never plain text.
  buf.append(reinterpret_cast<const char*>(tag), kTagLen);
  return {};
}

Status gcmOpenInPlace(const Key32& key, std::span<const std::uint8_t, 12> nonce, std::string& buf) {
  // A buffer shorter than the tag cannot be authentic, so it gets the same error as a tag
  // mismatch.
  if (buf.size() < kTagLen) {
    discard(buf);
    return Error(kAuthFailed);
  }
  if (buf.size() - kTagLen > ULONG_MAX) {
    discard(buf);
    return Error("cipher: message too long");
  }
  const std::size_t bodyLen = buf.size() - kTagLen;
  std::uint8_t tag[kTagLen];
  // The tag is copied out before the resize drops it, leaving only the ciphertext in place.
  std::copy(buf.end() - kTagLen, buf.end(), tag);
  buf.resize(bodyLen);
  GcmKey k(key);
  if (k.get() == nullptr) {
    discard(buf);
    return Error(kSetupFailed);
  }
  const ULONG len = static_cast<ULONG>(bodyLen);
  auto info = authInfo(nonce, tag);
  PUCHAR p = nonNull(buf.data());
  ULONG written = 0;
  // When the tag does not match, the call returns a failure status.
  NTSTATUS s = BCryptDecrypt(k.get(), p, len, &info, nullptr, 0, p, len, &written, 0);
  if (!succeeded(s) || written != len) {
    // Unauthenticated plain text never leaves this function.
    discard(buf);
    return Error(kAuthFailed);
  }
  return {};
}

void wipe(void* p, std::size_t n) {
  // SecureZeroMemory is not removed as a dead store, unlike a plain memset before free.
  if (n != 0) SecureZeroMemory(p, n);
}

}  // namespace rz::crypto
