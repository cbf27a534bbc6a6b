#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace rz::platform {

Result<std::string> executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Error("executable path: " + windowsErrorText(GetLastError()));
    // A full buffer means the path was cut: try again with more room.
    if (n < buf.size()) {
      buf.resize(n);
      return narrow(buf);
    }
    if (buf.size() >= 32768) return Error("executable path: too long");
    buf.resize(buf.size() * 2);
  }
}

}  // namespace rz::platform
