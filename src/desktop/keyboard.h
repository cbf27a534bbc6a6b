// Keystrokes as a user would make them: Unicode key events for text, virtual keys for Tab and
// Enter, each sent as one key-down/key-up pair, never over modifiers the user still holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "desktop/desktop_api.h"

namespace rz::desktop {

inline constexpr std::string_view kErrRefused =
    "Windows a refusé la frappe (logiciel lancé en administrateur ?)";

inline constexpr std::uint16_t kVkTab = 9;
inline constexpr std::uint16_t kVkEnter = 13;
inline constexpr std::uint16_t kVkShift = 16;
inline constexpr std::uint16_t kVkCtrl = 17;
inline constexpr std::uint16_t kVkAlt = 18;
inline constexpr std::uint16_t kVkLeftWin = 91;
inline constexpr std::uint16_t kVkRightWin = 92;

inline constexpr auto kUnitPause = std::chrono::milliseconds(9);
inline constexpr auto kModifierPoll = std::chrono::milliseconds(40);
inline constexpr int kModifierPolls = 60;

// One key-down and its key-up (flags | KEYEVENTF_KEYUP) in a single SendInput; anything but both
// inserted is the refusal error.
Status sendKey(DesktopApi& api, std::uint16_t vk, std::uint16_t scan, std::uint32_t flags);

// Types UTF-8 text as UTF-16 code units (surrogate pairs above U+FFFF, U+FFFD for invalid bytes),
// 9 ms after each. Stops at the first refusal; what was sent stays typed.
Status typeText(DesktopApi& api, Clock& clock, std::string_view text);

// "enter" presses Enter; any other name Tab.
Status pressKey(DesktopApi& api, Clock& clock, std::string_view name);

// Waits, up to 60 polls 40 ms apart, until Shift, Ctrl, Alt and both Windows keys are up; then
// goes ahead whatever their state.
void waitModifiersUp(DesktopApi& api, Clock& clock);

}  // namespace rz::desktop
