// Lower-case hexadecimal text of bytes: tokens, identifiers, file names.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rz {

// Two digits a byte, most significant first.
inline std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace rz
