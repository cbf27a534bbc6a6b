/*
 * Focuses the target and then types the user name, a Tab, the password and optionally Enter
 * through the focus and keyboard helpers, pausing on the clock after focusing and after Tab.
 */
#include "desktop/typing.h"

#include "desktop/focus.h"
#include "desktop/keyboard.h"

namespace rz::desktop {

Status typeCreds(DesktopApi& api, Clock& clock, const Target& target, std::string_view user,
                 std::string_view password, bool enter) {
  // A target with only a Title is not focused; keys go to whatever window already has focus.
  if (!target.ID.empty() || !target.App.empty()) {
    if (Status st = focusWindow(api, clock, target); !st) return st;
    clock.sleep(kAfterFocus);
  }
  if (!user.empty()) {
    if (Status st = typeText(api, clock, user); !st) return st;
    if (!password.empty()) {
      if (Status st = pressKey(api, clock, "tab"); !st) return st;
      clock.sleep(kAfterTab);
    }
  }
  if (!password.empty()) {
    if (Status st = typeText(api, clock, password); !st) return st;
  }
  if (enter) return pressKey(api, clock, "enter");
  return {};
}

}  // namespace rz::desktop
