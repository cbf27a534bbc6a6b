/*
 * Picks the platform's registration once, as a function-local static built on first call; on
 * Windows, reg runs wait for its exit code.
 */
#include "desktop/autostart.h"
#include "platform/process.h"

namespace rz::desktop {

Autostart& systemAutostart() {
#ifdef _WIN32
  static RegAutostart a(
      [](const std::string& program, const std::vector<std::string>& args) {
        return platform::runProcess(program, args, {.wait = true});
      },
      platform::executablePath);
#else
  static XdgAutostart a(xdgAutostartFile(), platform::executablePath);
#endif
  return a;
}

}  // namespace rz::desktop
