// The copying forms of the cipher, over the in-place ones of each backend.
#include "crypto/backend.h"

namespace rz::crypto {

namespace {
constexpr std::size_t kTagLen = 16;
}

Result<Bytes> gcmSeal(const Key32& key, std::span<const std::uint8_t, 12> nonce,
                      std::string_view plain) {
  Bytes buf;
  buf.reserve(plain.size() + kTagLen);  // room for the tag: no reallocation leaves a copy
  buf.assign(plain);
  if (Status st = gcmSealInPlace(key, nonce, buf); !st) return st.error();
  return buf;
}

Result<Bytes> gcmOpen(const Key32& key, std::span<const std::uint8_t, 12> nonce,
                      std::string_view sealed) {
  Bytes buf(sealed);
  if (Status st = gcmOpenInPlace(key, nonce, buf); !st) return st.error();
  return buf;
}

}  // namespace rz::crypto
