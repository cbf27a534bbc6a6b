// Tokens are protected with DPAPI in the current user's scope, no entropy, no prompt.
#include <windows.h>
// dpapi.h needs the definitions of windows.h first.
#include <dpapi.h>

#include "config/protect.h"
#include "crypto/base64.h"

namespace rz::config {

const char* protectionName() {
  return "DPAPI";
}

std::string protectToken(std::string_view token) {
  if (token.empty()) return {};
  DATA_BLOB in{static_cast<DWORD>(token.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(token.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return {};  // never store the token in the clear
  std::string raw(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return crypto::base64Encode(raw);
}

std::string unprotectToken(std::string_view stored) {
  auto raw = crypto::base64Decode(stored);
  if (!raw.ok() || raw->empty()) return std::string(stored);
  DATA_BLOB in{static_cast<DWORD>(raw->size()), reinterpret_cast<BYTE*>(raw->data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::string(stored);
  std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return plain;
}

}  // namespace rz::config
