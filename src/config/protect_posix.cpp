// Linux has no per-user data protection service: tokens are sealed with AES-256-GCM under a
// random key kept in the user's state folder, readable by the user alone.
#include <algorithm>
#include <array>

#include "config/config.h"
#include "config/fs.h"
#include "config/protect.h"
#include "crypto/backend.h"
#include "crypto/base64.h"

namespace rz::config {
namespace {

constexpr size_t kNonce = 12;

std::string keyPath() {
  std::string base = fs::getEnv("XDG_STATE_HOME").value_or(std::string());
  if (base.empty()) {
    std::string home = fs::getEnv("HOME").value_or(std::string());
    base = home.empty() ? std::string(".local/state") : joinPath(home, ".local/state");
  }
  std::string dir = joinPath(base, "Ravlo");
  fs::makeDirs(dir);
  return joinPath(dir, "protect.key");
}

// The key, created on first use. A damaged key file is replaced: what it sealed cannot be
// opened anyway, and readers then take the stored text as the token itself.
std::optional<crypto::Key32> loadKey(bool create) {
  const std::string path = keyPath();
  crypto::Key32 key{};
  if (auto bytes = fs::readFile(path); bytes && bytes->size() == key.size()) {
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
  }
  if (!create) return std::nullopt;
  if (!crypto::randomBytes(key).ok()) return std::nullopt;
  std::string_view raw(reinterpret_cast<const char*>(key.data()), key.size());
  if (fs::createNewFile(path, raw)) return key;
  // Another process may have created it meanwhile: use its key when it is sound.
  if (auto bytes = fs::readFile(path); bytes && bytes->size() == key.size()) {
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
  }
  if (fs::replaceFile(path, raw)) return key;
  return std::nullopt;
}

}  // namespace

const char* protectionName() {
  return "key file";
}

std::string protectToken(std::string_view token) {
  if (token.empty()) return {};
  auto key = loadKey(true);
  if (!key) return {};  // never store the token in the clear
  std::array<std::uint8_t, kNonce> nonce{};
  if (!crypto::randomBytes(nonce).ok()) return {};
  auto sealed = crypto::gcmSeal(*key, nonce, token);
  crypto::wipe(key->data(), key->size());
  if (!sealed.ok()) return {};
  std::string raw(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  raw += sealed.value();
  return crypto::base64Encode(raw);
}

std::string unprotectToken(std::string_view stored) {
  auto raw = crypto::base64Decode(stored);
  if (!raw.ok() || raw->size() < kNonce + 16) return std::string(stored);
  auto key = loadKey(false);
  if (!key) return std::string(stored);
  std::array<std::uint8_t, kNonce> nonce{};
  std::copy_n(raw->begin(), kNonce, nonce.begin());
  auto plain = crypto::gcmOpen(*key, nonce, std::string_view(*raw).substr(kNonce));
  crypto::wipe(key->data(), key->size());
  if (!plain.ok()) return std::string(stored);
  return std::move(plain).value();
}

}  // namespace rz::config
