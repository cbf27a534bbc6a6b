/*
 * Decodes and encodes UTF-8, converts to and from UTF-16, and answers case mapping and White_Space
 * by binary search over generated range tables. The decoder replaces a bad byte with U+FFFD and
 * moves on by one byte, and the encoder replaces surrogates and values above U+10FFFF, so every
 * function gives a result for any input. mapText maps an all-ASCII text byte by byte and otherwise
 * decodes, maps and re-encodes each non-ASCII sequence; trimSpace and utf8ToUtf16 use the same
 * decoder.
 */
#include "text/unicode.h"

#include <algorithm>
#include <cstdint>

#include "unicode_tables.h"

namespace rz::text {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool isSurrogate(char32_t cp) {
  return cp >= 0xD800 && cp <= 0xDFFF;
}

bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Runs must be sorted by lo; a code point inside [lo, hi] whose distance from lo is a multiple of
// stride maps by adding delta, so with lo 0x400, stride 2 and delta 1, 0x402 maps to 0x403 while
// 0x401 stays.
char32_t lookupCase(const tables::CaseRun* runs, std::size_t count, char32_t cp) {
  const tables::CaseRun* end = runs + count;
  // The last run starting at or before cp is the only one that can hold it.
  const tables::CaseRun* it = std::upper_bound(
      runs, end, cp, [](char32_t c, const tables::CaseRun& r) { return c < r.lo; });
  // cp lies below the first run, so no run can hold it.
  if (it == runs) return cp;
  --it;
  if (cp > it->hi || (cp - it->lo) % it->stride != 0) return cp;
  // delta is signed and the sum is taken in int32, so a negative delta maps downwards.
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + it->delta);
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

struct LowerCase {
  static char ascii(char c) { return asciiLower(c); }
  static char32_t map(char32_t cp) { return simpleLower(cp); }
};
struct UpperCase {
  static char ascii(char c) { return asciiUpper(c); }
  static char32_t map(char32_t cp) { return simpleUpper(cp); }
};

template <class Case>
std::string mapText(std::string_view s) {
  if (isAscii(s)) {
    std::string out(s);
    for (char& c : out) c = Case::ascii(c);
    return out;
  }
  std::string out;
  // Only a guess: mapped characters may encode in a different length, and each invalid byte grows
  // to three.
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char c = s[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(Case::ascii(c));
      ++pos;
      continue;
    }
    // decodeUtf8 always advances pos here because pos is inside s, so the loop ends.
    appendUtf8(out, Case::map(decodeUtf8(s, pos)));
  }
  return out;
}

}  // namespace

char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
  if (pos >= s.size()) return kReplacement;
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // Length and the allowed range of the second byte: the narrowed ranges after E0, ED, F0 and
  // F4 are what rule out overlong forms, surrogates and values above U+10FFFF.
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  // C0 and C1 would only give overlong two-byte forms, and lead bytes 80-BF or F5 and above fall
  // through to U+FFFD.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    // E0 9F BF would decode to U+07FF, which fits in two bytes, so it is rejected.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kReplacement;
  }
  // A lead byte without all its continuation bytes, such as E2 82 at the end, is truncated.
  if (s.size() - pos < len) {
    ++pos;
    return kReplacement;
  }
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lo || b1 > hi) {
    // Only the lead byte is consumed, so E2 41 yields U+FFFD and then 'A'.
    ++pos;
    return kReplacement;
  }
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!isContinuation(b)) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  pos += len;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  // The output is therefore always valid UTF-8.
  if (cp > kMaxCodePoint || isSurrogate(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | 0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t simpleLower(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(asciiLower(static_cast<char>(cp)));
  return lookupCase(tables::kLowerRuns, tables::kLowerRunCount, cp);
}

char32_t simpleUpper(char32_t cp) {
  if (cp < 0x80) return static_cast<char32_t>(asciiUpper(static_cast<char>(cp)));
  return lookupCase(tables::kUpperRuns, tables::kUpperRunCount, cp);
}

bool isWhiteSpace(char32_t cp) {
  const tables::CodeRange* begin = tables::kWhiteSpace;
  const tables::CodeRange* end = begin + tables::kWhiteSpaceCount;
  const tables::CodeRange* it = std::upper_bound(
      begin, end, cp, [](char32_t c, const tables::CodeRange& r) { return c < r.lo; });
  // Ranges are sorted and apart, so only the last range starting at or below cp can contain it.
  return it != begin && cp <= (it - 1)->hi;
}

std::string toLower(std::string_view s) {
  return mapText<LowerCase>(s);
}

std::string toUpper(std::string_view s) {
  return mapText<UpperCase>(s);
}

std::string_view trimSpace(std::string_view s) {
  // Decoding forwards finds the same characters as decoding from the end would: UTF-8
  // resynchronises on every lead byte, and an invalid byte (U+FFFD) is never white space.
  std::size_t pos = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  // With an empty or all-space text, start and end stay 0 and the result is empty.
  bool found = false;
  while (pos < s.size()) {
    const std::size_t at = pos;
    if (!isWhiteSpace(decodeUtf8(s, pos))) {
      if (!found) start = at;
      found = true;
      // end moves past each non-space character only, so "  a b " gives start 2, end 5 and "a b".
      end = pos;
    }
  }
  return s.substr(start, end - start);
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t cp = decodeUtf8(s, pos);
    // The decoder never yields surrogates, so anything below 0x10000 is one unit.
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // U+1F600 gives v 0xF600, a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 +
      // 0x200 = 0xDE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t u = s[i];
    // Only a high unit followed by a low unit forms a pair; any other surrogate unit is replaced
    // on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, isSurrogate(u) ? kReplacement : u);
    }
  }
  return out;
}

}  // namespace rz::text
