// UTF-8 <-> UTF-16 for the wide-character Windows functions (wchar_t is 16 bits there).
#pragma once

#include <string>
#include <string_view>

namespace rz::platform {

// Invalid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);

}  // namespace rz::platform
