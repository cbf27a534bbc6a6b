#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/process.h"

namespace rz::platform {

Result<std::string> executablePath() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return Error("executable path: " + std::generic_category().message(errno));
    // A result that fills the buffer may have been cut: try again with more room.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace rz::platform
