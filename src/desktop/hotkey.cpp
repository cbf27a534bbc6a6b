/*
 * Runs the hotkey on a dedicated thread that registers it, reports the outcome through a promise,
 * then pumps messages.
 */
#include "desktop/hotkey.h"

#include <future>
#include <system_error>

namespace rz::desktop {
namespace {

void messageLoop(DesktopApi& api, const std::function<void()>& fill) {
  winMsg msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop.
  while (api.GetMessageW(&msg, 0, 0, 0) > 0) {
    if (msg.message != kWmHotkey) continue;
    try {
      // Each fill is detached, so a slow fill never blocks later presses.
      std::thread(fill).detach();
    } catch (const std::system_error&) {
      // No thread to be had: this press is lost, the next one may work.
    }
  }
}

}  // namespace

std::string startHotkey(DesktopApi& api, std::function<void()> fill, std::thread* keep) {
  std::promise<bool> registered;
  std::future<bool> result = registered.get_future();
  std::thread task;
  try {
    task =
        std::thread([&api, fill = std::move(fill), registered = std::move(registered)]() mutable {
          const bool ok = api.RegisterHotKey(0, kHotkeyId, kHotkeyModifiers, kHotkeyKey) != 0;
          registered.set_value(ok);
          if (ok) messageLoop(api, fill);
        });
  } catch (const std::system_error&) {
    return {};
  }
  if (keep) {
    *keep = std::move(task);
  } else {
    task.detach();
  }
  // Blocks until the thread has set the promise, which it does before entering the loop.
  return result.get() ? std::string(kHotkeyLabel) : std::string();
}

}  // namespace rz::desktop
