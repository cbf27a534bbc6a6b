// The global hotkey Ctrl+Alt+Space, on a thread of its own for the life of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/desktop_api.h"

namespace rz::desktop {

inline constexpr std::string_view kHotkeyLabel = "Ctrl + Alt + Espace";
inline constexpr int kHotkeyId = 1;
inline constexpr std::uint32_t kHotkeyModifiers = 0x4003;  // Alt | Ctrl | no auto-repeat
inline constexpr std::uint32_t kHotkeyKey = 0x20;          // Space

// Registers the hotkey and runs the message loop on one dedicated thread (Windows posts the
// hotkey's messages to the registering thread's queue); each press runs `fill` on a new thread
// of its own. Returns once registration is settled: the label, or "" when it failed.
// The thread is detached unless `keep` is given, in which case the caller receives it.
std::string startHotkey(DesktopApi& api, std::function<void()> fill, std::thread* keep = nullptr);

}  // namespace rz::desktop
