/*
 * Turns a Windows error code into message text, letting FormatMessageW allocate the buffer and
 * releasing it with LocalFree.
 */
#include "platform/win_error.h"

#include <windows.h>

#include "platform/wide.h"

namespace rz::platform {

std::string windowsErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text;
  if (n > 0 && buf) text.assign(buf, n);
  if (buf) LocalFree(buf);
  // Trailing CR, LF, spaces and periods are stripped, so a message ending in ".\r\n" loses all
  // three.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  // An empty result, from a failed lookup or a message made only of such characters, falls back to
  // the number.
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

}  // namespace rz::platform
