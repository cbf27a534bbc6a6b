/*
 * Builds keystrokes from kbInput records and hands them to SendInput. Typing and key presses first
 * wait for held modifiers, so keys the user still holds don't combine with the injected ones.
 */
#include "desktop/keyboard.h"

#include <string>

#include "text/unicode.h"

namespace rz::desktop {
namespace {

// The UTF-16 copy of a password must not outlive the typing in freed memory.
struct WipeOnExit {
  std::u16string& s;
  ~WipeOnExit() {
    // The volatile pointer keeps the zeroing from being dropped as a dead store before the string
    // frees its buffer.
    volatile char16_t* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  }
};

bool isDown(std::int16_t state) {
  // The high bit of GetAsyncKeyState's result means the key is down now; the unsigned cast tests
  // it without relying on the sign.
  return (static_cast<std::uint16_t>(state) & 0x8000u) != 0;
}

}  // namespace

Status sendKey(DesktopApi& api, std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
  kbInput events[2];
  events[0].vk = events[1].vk = vk;
  events[0].scan = events[1].scan = scan;
  events[0].flags = flags;
  events[1].flags = flags | kKeyEventKeyUp;
  // Both events go in one call, so no other input falls between the key-down and the key-up.
  const std::uint32_t inserted = api.SendInput(2, events, static_cast<int>(sizeof(kbInput)));
  if (inserted != 2) return Error(std::string(kErrRefused));
  return {};
}

Status typeText(DesktopApi& api, Clock& clock, std::string_view text) {
  waitModifiersUp(api, clock);
  std::u16string units = text::utf8ToUtf16(text);
  WipeOnExit wipe{units};
  for (char16_t u : units) {
    // With KEYEVENTF_UNICODE, the code unit travels in scan and vk stays 0.
    if (Status st = sendKey(api, 0, static_cast<std::uint16_t>(u), kKeyEventUnicode); !st)
      return st;
    clock.sleep(kUnitPause);
  }
  return {};
}

Status pressKey(DesktopApi& api, Clock& clock, std::string_view name) {
  waitModifiersUp(api, clock);
  return sendKey(api, name == "enter" ? kVkEnter : kVkTab, 0, 0);
}

void waitModifiersUp(DesktopApi& api, Clock& clock) {
  static constexpr std::uint16_t kModifiers[] = {kVkShift, kVkCtrl, kVkAlt, kVkLeftWin,
                                                 kVkRightWin};
  for (int round = 0; round < kModifierPolls; ++round) {
    bool anyDown = false;
    // The wait lasts at most 60 × 40 ms = 2.4 s before typing goes ahead.
    for (std::uint16_t vk : kModifiers) anyDown |= isDown(api.GetAsyncKeyState(vk));
    if (!anyDown) return;
    clock.sleep(kModifierPoll);
  }
}

}  // namespace rz::desktop
