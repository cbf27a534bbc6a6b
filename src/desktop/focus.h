// Bringing the target window back to the foreground before typing into it.
#pragma once

#include <chrono>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "desktop/desktop_api.h"
#include "desktop/target.h"

namespace rz::desktop {

inline constexpr std::string_view kErrClosed = "la fenêtre visée a été fermée";
inline constexpr std::string_view kErrNoFocus =
    "impossible de revenir sur la fenêtre visée : cliquez dedans puis utilisez le raccourci";

inline constexpr int kForegroundChecks = 8;
inline constexpr auto kForegroundPoll = std::chrono::milliseconds(50);

// Only the target's ID matters. Three attempts (a plain request; one made while attached to the
// foreground thread's input; one after an Alt tap), each judged by up to eight foreground checks
// 50 ms apart: Windows may silently refuse any of the requests.
Status focusWindow(DesktopApi& api, Clock& clock, const Target& target);

// The window handle in ID, or 0 when ID is not an unsigned 64-bit decimal number.
Hwnd parseHandle(std::string_view id);

}  // namespace rz::desktop
