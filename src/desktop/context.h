// Everything the tracker, the fill flow and the desktop endpoints reach, handed in rather than
// found in globals: main builds it from the real pieces, tests from fakes.
#pragma once

#include <functional>

#include "base/clock.h"
#include "desktop/desktop_api.h"
#include "desktop/desktop_state.h"
#include "desktop/fill_session.h"

namespace rz::desktop {

class Autostart;

struct DesktopContext {
  DesktopApi& api;
  Clock& clock;
  DesktopState& state;
  FillSession& session;
  Autostart& autostart;
  // Opens the page in the browser; main owns its address and the launcher.
  std::function<void()> openPage;
};

}  // namespace rz::desktop
