// Readable text of a Windows error code (GetLastError), for error values.
#pragma once

#include <string>

namespace rz::platform {

// The system's message for `code` without its trailing line break and period, or
// "error N" when the system has none.
std::string windowsErrorText(unsigned long code);

}  // namespace rz::platform
