/*
 * Manages the Linux autostart desktop entry. Enabling writes an entry whose Exec line quotes the
 * executable's path, through a temporary file renamed over the target. Disabling removes the file,
 * and the enabled check only tests that it exists.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "desktop/autostart.h"

namespace rz::desktop {
namespace {

namespace fs = std::filesystem;

// Unset and empty variables both give "", which xdgAutostartFile treats alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Desktop entries read a quoted argument through two escapings: the quoting rule ("\"", "\`",
// "\$", "\\") and then the string rule, which doubles every backslash again. "%" is a field code
// unless doubled.
Result<std::string> quotedExec(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters have no escape in an Exec line, so the whole path is refused.
    if (u < 0x20 || u == 0x7f)
      return Error("the executable's path cannot go into an autostart file");
    if (c == '"' || c == '`' || c == '$') {
      // Two backslashes in the file: the string rule reads them as one, which the quoting rule
      // then applies to this character.
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      // Four backslashes: the string rule halves them to two, and the quoting rule turns those
      // into one literal backslash.
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

Status writeReplacing(const fs::path& file, const std::string& content) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return Error(file.parent_path().string() + ": " + ec.message());
  // Writing a sibling temporary and renaming it over the entry means a reader never sees a
  // half-written file.
  const fs::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    // Checked after close, so a failed flush also counts as a write failure.
    if (!out) {
      fs::remove(tmp, ec);
      return Error(tmp.string() + ": cannot write");
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return Error(file.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace

Result<std::string> desktopEntry(std::string_view exePath) {
  Result<std::string> exec = quotedExec(exePath);
  if (!exec) return exec.error();
  return "[Desktop Entry]\nType=Application\nName=Ravlo Zeveru\nExec=" + *exec + " --background\n";
}

std::string xdgAutostartFile() {
  fs::path dir;
  // XDG_CONFIG_HOME wins when set and non-empty; with only HOME=/home/u, the result is
  // /home/u/.config/autostart/ravlo-bureau.desktop.
  if (std::string config = env("XDG_CONFIG_HOME"); !config.empty()) {
    dir = config;
  } else if (std::string home = env("HOME"); !home.empty()) {
    dir = fs::path(home) / ".config";
  } else {
    return {};
  }
  return (dir / "autostart" / "ravlo-bureau.desktop").string();
}

XdgAutostart::XdgAutostart(std::string file, PathFinder exe)
    : file_(std::move(file)), exe_(std::move(exe)) {}

Status XdgAutostart::setAutostart(bool on) {
  if (!on) {
    std::error_code ignored;
    // Errors, including a missing file, are ignored, so disabling never fails.
    if (!file_.empty()) fs::remove(file_, ignored);
    return {};
  }
  if (file_.empty())
    return Error("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  Result<std::string> exe = exe_();
  if (!exe) return exe.error();
  Result<std::string> entry = desktopEntry(*exe);
  if (!entry) return entry.error();
  return writeReplacing(file_, *entry);
}

bool XdgAutostart::autostartEnabled() {
  std::error_code ec;
  // An error from exists reads as not enabled.
  return !file_.empty() && fs::exists(file_, ec);
}

}  // namespace rz::desktop
