/*
 * Builds a Target for the foreground window: the title converted from UTF-16 to UTF-8, the handle
 * printed in decimal, and the file name of the owning process's executable. activeWindow drives
 * two local helpers through DesktopApi, and processImage closes the process handle it opened
 * before returning.
 */
#include "desktop/target.h"

#include <algorithm>

#include "text/unicode.h"

namespace rz::desktop {
namespace {

constexpr int kTitleUnits = 512;
constexpr std::uint32_t kPathUnits = 1024;

std::string windowTitle(DesktopApi& api, Hwnd w) {
  char16_t buf[kTitleUnits] = {};
  // The reported length is clamped to 0..512, so a negative or overlong count cannot reach outside
  // buf.
  const int n = std::clamp(api.GetWindowTextW(w, buf, kTitleUnits), 0, kTitleUnits);
  std::u16string_view units(buf, static_cast<std::size_t>(n));
  // Cuts at the first NUL, if there is one, so a count that runs past the terminator adds nothing.
  units = units.substr(0, units.find(u'\0'));
  return text::utf16ToUtf8(units);
}

std::string processImage(DesktopApi& api, Hwnd w) {
  std::uint32_t pid = 0;
  api.GetWindowThreadProcessId(w, &pid);
  if (pid == 0) return {};
  const Handle process = api.OpenProcess(kQueryLimited, 0, pid);
  if (process == 0) return {};
  char16_t buf[kPathUnits] = {};
  std::uint32_t size = kPathUnits;
  std::string app;
  if (api.QueryFullProcessImageNameW(process, 0, buf, &size) != 0) {
    // The size Windows reports is capped at the buffer length before the view is made.
    const std::string path = text::utf16ToUtf8({buf, std::min(size, kPathUnits)});
    app = fileName(path);
  }
  api.CloseHandle(process);
  return app;
}

}  // namespace

std::string_view fileName(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<Target> activeWindow(DesktopApi& api) {
  const Hwnd w = api.GetForegroundWindow();
  if (w == 0) return std::nullopt;
  Target t;
  t.Title = windowTitle(api, w);
  t.ID = std::to_string(w);
  t.App = processImage(api, w);
  return t;
}

}  // namespace rz::desktop
