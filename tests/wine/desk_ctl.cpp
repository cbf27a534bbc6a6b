// Drives the Wine desktop from inside, as another Windows process would:
//
//   desk_ctl.exe hotkey          presses and releases Ctrl+Alt+Space with SendInput
//   desk_ctl.exe front TITLE     waits for the top-level window titled TITLE, brings it to front
//   desk_ctl.exe close TITLE     closes that window and waits until it is gone
//
// Exit code 0 on success, 1 when the window is missing or the request did not take effect.
// A hotkey sent from outside Wine (xdotool) arrives only when X focus is on a Wine window, while
// SendInput from a Wine process reaches the hotkey owner every time.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

INPUT key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

int hotkey() {
  std::vector<INPUT> events{key(VK_CONTROL, false), key(VK_MENU, false), key(VK_SPACE, false),
                            key(VK_SPACE, true),    key(VK_MENU, true),  key(VK_CONTROL, true)};
  const UINT sent = SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
  return sent == events.size() ? 0 : 1;
}

// Polls for up to `ms`: a new window, the foreground and a window's end all settle
// asynchronously.
template <typename Check>
bool within(int ms, Check check) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (check()) return true;
    Sleep(20);
  }
  return check();
}

// Also waits for the window to appear, since its program may still be starting.
int front(const std::wstring& title) {
  HWND w = nullptr;
  if (!within(15000, [&] { return (w = FindWindowW(nullptr, title.c_str())) != nullptr; }))
    return 1;
  SetForegroundWindow(w);
  return within(2000, [w] { return GetForegroundWindow() == w; }) ? 0 : 1;
}

int close(const std::wstring& title) {
  HWND w = FindWindowW(nullptr, title.c_str());
  if (!w) return 1;
  PostMessageW(w, WM_CLOSE, 0, 0);
  return within(2000, [w] { return !IsWindow(w); }) ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  const std::wstring cmd = argv[1];
  const std::wstring arg = argc > 2 ? argv[2] : L"";
  LocalFree(argv);
  if (cmd == L"hotkey") return hotkey();
  if (cmd == L"front") return front(arg);
  if (cmd == L"close") return close(arg);
  return 2;
}
