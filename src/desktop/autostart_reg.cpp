/*
 * Registers the program with Windows session start by running reg against the Run key. Adding,
 * deleting and querying all go through regCmd, where exit code 0 is success and anything else is
 * an error.
 */
#include <string>

#include "desktop/autostart.h"

namespace rz::desktop {

Status regCmd(const ProcessRunner& run, const std::vector<std::string>& args) {
  Result<int> code = run("reg", args);
  if (!code) return code.error();
  if (*code != 0) return Error("exit status " + std::to_string(*code));
  return {};
}

RegAutostart::RegAutostart(ProcessRunner run, PathFinder exe)
    : run_(std::move(run)), exe_(std::move(exe)) {}

Status RegAutostart::setAutostart(bool on) {
  const std::string key(kRunKey), name(kRunValue);
  if (!on) {
    // A value that does not exist is no failure.
    (void)regCmd(run_, {"delete", key, "/v", name, "/f"});
    return {};
  }
  Result<std::string> exe = exe_();
  if (!exe) return exe.error();
  // The path is quoted so a path with spaces stays one command; for example, C:\Apps\r z.exe
  // becomes "C:\Apps\r z.exe" --background.
  return regCmd(
      run_, {"add", key, "/v", name, "/t", "REG_SZ", "/d", "\"" + *exe + "\" --background", "/f"});
}

bool RegAutostart::autostartEnabled() {
  // A failure to start reg also reads as disabled.
  return regCmd(run_, {"query", std::string(kRunKey), "/v", std::string(kRunValue)}).ok();
}

}  // namespace rz::desktop
