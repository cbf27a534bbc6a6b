/*
 * Converts between UTF-8 and Windows wide strings through the text module's UTF-16 routines,
 * copying units one for one since wchar_t and char16_t have the same size.
 */
#include "platform/wide.h"

#include "text/unicode.h"

namespace rz::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

std::wstring widen(std::string_view utf8) {
  const std::u16string units = text::utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view wide) {
  const std::u16string units(wide.begin(), wide.end());
  return text::utf16ToUtf8(units);
}

}  // namespace rz::platform
