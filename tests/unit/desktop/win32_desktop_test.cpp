// The real Win32 layer, driven against target_app.exe windows (Windows build, under Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/focus.h"
#include "desktop/hotkey.h"
#include "desktop/keyboard.h"
#include "desktop/target.h"
#include "desktop/typing.h"

namespace rz::desktop {
namespace {

using namespace std::chrono_literals;

// Returns name placed in the running executable's directory; if the path holds no separator, npos
// + 1 wraps to 0 and name alone is returned.
std::wstring besideTest(const std::wstring& name) {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring dir(buf, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

std::wstring tempFile(const std::wstring& name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // The process id in the name keeps the files of concurrent test runs apart.
  return std::wstring(dir) + L"rz-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

template <class F>
bool waitUntil(F done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string readFile(const std::wstring& path) {
  // Reads the whole file as raw bytes.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One running target_app.exe with its window.
class TargetApp {
 public:
  // Starts target_app.exe with the output file and the title as quoted arguments, then waits up to
  // ten seconds for its window, found by class and title. If the process cannot start or the
  // window never shows, window() stays null, which each test asserts against.
  explicit TargetApp(const std::wstring& title) : output_(tempFile(title + L".txt")) {
    // Removing any old output first keeps a previous run's text from being read.
    DeleteFileW(output_.c_str());
    std::wstring cmd =
        L"\"" + besideTest(L"target_app.exe") + L"\" \"" + output_ + L"\" \"" + title + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // cmd.data() is passed because CreateProcessW may write into its command-line buffer.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi_)) {
      return;
    }
    waitUntil([&] { return (window_ = FindWindowW(L"RzTargetApp", title.c_str())) != nullptr; });
  }
  // Asks the window to close, waits up to ten seconds for the process, then releases both handles
  // and deletes the output file.
  ~TargetApp() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (pi_.hProcess) {
      WaitForSingleObject(pi_.hProcess, 10000);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    DeleteFileW(output_.c_str());
  }
  HWND window() const { return window_; }
  Target target() const {
    // The ID is the handle value in decimal, the form the handle parser reads; the title is left
    // empty.
    return {std::to_string(reinterpret_cast<std::uintptr_t>(window_)), "target_app.exe", ""};
  }
  std::string output() const { return readFile(output_); }
  void close() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    WaitForSingleObject(pi_.hProcess, 10000);
    // Clearing window_ keeps the destructor from posting a second close.
    window_ = nullptr;
  }

 private:
  std::wstring output_;
  PROCESS_INFORMATION pi_{};
  HWND window_ = nullptr;
};

TEST(Win32DesktopTest, FocusesAnotherWindowAndTypesUnicodeIntoIt) {
  TargetApp a(L"Cible de test A");
  ASSERT_TRUE(a.window());
  TargetApp b(L"Cible de test B");
  ASSERT_TRUE(b.window());
  DesktopApi& api = systemDesktop();
  // Wine activates a new window through X events that may still arrive after it first shows in
  // front: wait until B has stayed in front for a while.
  auto since = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitUntil([&] {
    if (api.GetForegroundWindow() != reinterpret_cast<Hwnd>(b.window())) {
      since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - since > 1s;
  }));

  auto front = activeWindow(api);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->Title, "Cible de test B");
  EXPECT_EQ(front->App, "target_app.exe");
  EXPECT_EQ(front->ID, std::to_string(reinterpret_cast<std::uintptr_t>(b.window())));

  const std::string user = "José ñ \xF0\x9F\x98\x80";
  const std::string password = "pässwörd€ 𝄞";
  Status st = typeCreds(api, systemClock(), a.target(), user, password, false);
  ASSERT_TRUE(st) << st.error().text();
  // typeCreds moved the foreground from B to A before typing.
  EXPECT_EQ(api.GetForegroundWindow(), reinterpret_cast<Hwnd>(a.window()));
  // A's output must become the user and the password, each followed by a newline; it is polled for
  // up to five seconds.
  const std::string expected = user + "\n" + password + "\n";
  EXPECT_TRUE(waitUntil([&] { return a.output() == expected; }, 5s)) << a.output();

  // close waits for B's process to end before its output is read.
  b.close();
  EXPECT_EQ(b.output(), "\n\n") << "nothing reached the other window";
}

TEST(Win32DesktopTest, ClosedWindowIsReported) {
  TargetApp a(L"Cible de test C");
  ASSERT_TRUE(a.window());
  const Target t = a.target();
  // The target is taken while the window exists and used after its process has exited.
  a.close();
  Status st = typeCreds(systemDesktop(), systemClock(), t, "u", "p", false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), kErrClosed);
}

TEST(Win32DesktopTest, HotkeyPressStartsAFill) {
  std::atomic<int> fills{0};
  DesktopApi& api = systemDesktop();
  // The loop thread lives until the process ends, as in the program.
  ASSERT_EQ(startHotkey(api, [&fills] { ++fills; }), "Ctrl + Alt + Espace");

  TargetApp a(L"Cible de test D");
  ASSERT_TRUE(a.window());
  // The downs for Ctrl, Alt and 0x20 fill slots 0 to 2, and their ups fill slots 5 down to 3, so
  // the keys are released in reverse order.
  kbInput keys[6];
  const std::uint16_t chord[] = {kVkCtrl, kVkAlt, 0x20};
  for (int i = 0; i < 3; ++i) {
    keys[i].vk = chord[i];
    keys[5 - i].vk = chord[i];
    keys[5 - i].flags = kKeyEventKeyUp;
  }
  // All six events must be accepted.
  ASSERT_EQ(api.SendInput(6, keys, sizeof(kbInput)), 6u);
  EXPECT_TRUE(waitUntil([&] { return fills.load() == 1; }, 5s));
  EXPECT_EQ(a.output(), "") << "the chord is taken by the hotkey, not typed";
}

}  // namespace
}  // namespace rz::desktop
