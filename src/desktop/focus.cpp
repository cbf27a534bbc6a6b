#include "desktop/focus.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "desktop/keyboard.h"

namespace rz::desktop {
namespace {

bool waitForeground(DesktopApi& api, Clock& clock, Hwnd w) {
  for (int i = 0; i < kForegroundChecks; ++i) {
    if (api.GetForegroundWindow() == w) return true;
    clock.sleep(kForegroundPoll);
  }
  return false;
}

// Windows lets a thread that shares the foreground thread's input state take the foreground.
// Every call here happens on the calling thread, which is the one attached.
void requestWhileAttached(DesktopApi& api, Hwnd w) {
  const Hwnd front = api.GetForegroundWindow();
  const std::uint32_t frontThread = api.GetWindowThreadProcessId(front, nullptr);
  const std::uint32_t own = api.GetCurrentThreadId();
  if (frontThread == 0 || frontThread == own) return;
  api.AttachThreadInput(own, frontThread, 1);
  api.BringWindowToTop(w);
  api.SetForegroundWindow(w);
  api.AttachThreadInput(own, frontThread, 0);
}

}  // namespace

Hwnd parseHandle(std::string_view id) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
  if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return 0;
  return static_cast<Hwnd>(v);
}

Status focusWindow(DesktopApi& api, Clock& clock, const Target& target) {
  const Hwnd w = parseHandle(target.ID);
  if (w == 0 || api.IsWindow(w) == 0) return Error(std::string(kErrClosed));
  if (api.IsIconic(w) != 0) api.ShowWindow(w, kSwRestore);
  if (api.GetForegroundWindow() == w) return {};

  api.SetForegroundWindow(w);
  if (waitForeground(api, clock, w)) return {};

  requestWhileAttached(api, w);
  if (waitForeground(api, clock, w)) return {};

  // A key event from this process lifts Windows' foreground lock.
  (void)sendKey(api, kVkAlt, 0, 0);
  api.SetForegroundWindow(w);
  if (waitForeground(api, clock, w)) return {};

  return Error(std::string(kErrNoFocus));
}

}  // namespace rz::desktop
