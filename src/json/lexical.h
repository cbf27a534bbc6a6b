// Byte-level rules shared by the reader and the writers: UTF-8 sequences and number literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rz::json::detail {

// Length of the well-formed UTF-8 sequence at the start of `p` (avail > 0 bytes), or 0 when
// it is not one: a stray continuation byte, an overlong form, a surrogate, a code point above
// U+10FFFF or a sequence cut short. Callers then replace just the first byte with U+FFFD and
// go on with the next, which gives one U+FFFD per byte of a bad sequence, as Go's decoder does.
inline std::size_t utf8SequenceLength(const unsigned char* p, std::size_t avail) noexcept {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return avail >= 2 && cont(p[1]) ? 2 : 0;
  if (c < 0xF0) {
    if (avail < 3) return 0;
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c < 0xF5) {
    if (avail < 4) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

// True when none of the 8 bytes at `p` is a quotation mark, a backslash, a control
// character or non-ASCII (nor <, > or & when `html`): the common run of a string that both
// the reader and the writers copy as it is. Word-at-a-time tests, exact as a yes/no answer.
inline bool plain8(const unsigned char* p, bool html) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  std::uint64_t bad = (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | hasZero(w ^ (kOnes * '"')) |
                      hasZero(w ^ (kOnes * '\\'));
  if (html) {
    bad |= hasZero(w ^ (kOnes * '<')) | hasZero(w ^ (kOnes * '>')) | hasZero(w ^ (kOnes * '&'));
  }
  return bad == 0;
}

inline bool isDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Length of the JSON number at the start of `s` (-?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?),
// or 0 when `s` does not start with one. What follows the number is not looked at.
inline std::size_t scanNumber(std::string_view s) noexcept {
  const char* p = s.data();
  const char* const end = p + s.size();
  if (p < end && *p == '-') ++p;
  if (p == end) return 0;
  if (*p == '0') {
    ++p;
  } else if (isDigit(*p)) {
    while (++p < end && isDigit(*p)) {
    }
  } else {
    return 0;
  }
  if (p < end && *p == '.') {
    if (++p == end || !isDigit(*p)) return 0;
    while (++p < end && isDigit(*p)) {
    }
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    if (++p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !isDigit(*p)) return 0;
    while (++p < end && isDigit(*p)) {
    }
  }
  return static_cast<std::size_t>(p - s.data());
}

}  // namespace rz::json::detail
