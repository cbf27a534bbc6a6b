// Unicode text helpers: simple case mappings and White_Space, from tables generated at build
// time out of the Unicode Character Database, and UTF-8/UTF-16 conversion that never fails.
#pragma once

#include <string>
#include <string_view>

namespace rz::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos` and advances `pos`. An invalid or truncated sequence,
// an encoded surrogate or an overlong form yields U+FFFD and advances by one byte.
// At or past the end of `s` it yields U+FFFD and leaves `pos` as it is.
char32_t decodeUtf8(std::string_view s, std::size_t& pos);
void appendUtf8(std::string& out, char32_t cp);

// Simple (one-to-one) case mappings of UnicodeData.txt.
char32_t simpleLower(char32_t cp);
char32_t simpleUpper(char32_t cp);
// The White_Space property of PropList.txt.
bool isWhiteSpace(char32_t cp);

// Case mapping of a whole UTF-8 text; invalid bytes become U+FFFD.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
// Removes White_Space characters at both ends. Invalid bytes are not white space.
std::string_view trimSpace(std::string_view s);

// UTF-16 code units; invalid UTF-8 becomes U+FFFD, code points above U+FFFF surrogate pairs.
std::u16string utf8ToUtf16(std::string_view s);
// Stops at the end of the input; lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view s);

}  // namespace rz::text
