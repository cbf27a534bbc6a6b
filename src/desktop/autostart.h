// Starting with the user's session: the Run value in the registry on Windows, an XDG autostart
// file on Linux, behind one interface so the endpoints are the same on both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace rz::desktop {

class Autostart {
 public:
  virtual ~Autostart() = default;
  // On: register the running executable with " --background". Off: remove the registration;
  // never an error (a missing one is fine).
  virtual Status setAutostart(bool on) = 0;
  // Whether a registration exists, whatever it points to.
  virtual bool autostartEnabled() = 0;
};

// How child processes and the executable's own path are reached; the platform's in the program.
using ProcessRunner =
    std::function<Result<int>(const std::string& program, const std::vector<std::string>& args)>;
using PathFinder = std::function<Result<std::string>()>;

inline constexpr std::string_view kRunKey =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "RavloZeveru";

// Runs the system's "reg" with `args` and waits: success on exit code 0, else "exit status N",
// or the error of starting it.
Status regCmd(const ProcessRunner& run, const std::vector<std::string>& args);

class RegAutostart final : public Autostart {
 public:
  RegAutostart(ProcessRunner run, PathFinder exe);
  Status setAutostart(bool on) override;
  bool autostartEnabled() override;

 private:
  ProcessRunner run_;
  PathFinder exe_;
};

class XdgAutostart final : public Autostart {
 public:
  // `file`: the desktop entry to write; empty when no configuration folder is known.
  XdgAutostart(std::string file, PathFinder exe);
  Status setAutostart(bool on) override;
  bool autostartEnabled() override;

 private:
  std::string file_;
  PathFinder exe_;
};

// $XDG_CONFIG_HOME/autostart/ravlo-bureau.desktop, else under $HOME/.config; "" without either.
std::string xdgAutostartFile();

// The desktop entry that starts `exePath` in the background; an error for a path that a desktop
// entry cannot hold (control characters).
Result<std::string> desktopEntry(std::string_view exePath);

// The platform's registration: reg.exe on Windows, the XDG file elsewhere. Lives for the whole
// process.
Autostart& systemAutostart();

// /api/autostart: request {"on"}; {"ok":true,"autostart":bool} or {"error":text}.
json::Value handleAutostart(Autostart& autostart, const json::Value& req);

}  // namespace rz::desktop
