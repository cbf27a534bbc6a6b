// Hex helpers for test vectors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rz::crypto::testing {

// Each pair of lowercase hex digits becomes one byte, high digit first: "4f" gives 0x4f; a final
// unpaired digit is skipped because the loop needs both characters.
inline std::string unhex(std::string_view h) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<char>(nibble(h[i]) << 4 | nibble(h[i + 1])));
  return out;
}

// Each element is cast to uint8_t before it is split, so a signed char such as -1 gives "ff"
// instead of a negative index into digits.
template <class Bytes>
std::string hex(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto c : b) {
    auto v = static_cast<std::uint8_t>(c);
    out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
  }
  return out;
}

}  // namespace rz::crypto::testing
