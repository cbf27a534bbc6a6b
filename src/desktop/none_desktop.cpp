// The desktop of a build without a supported desktop (Linux): there is never a foreground
// window, the hotkey cannot be registered and every injected key is refused, so the fill logic
// runs unchanged and fails with its own error texts.
#include <atomic>

#include "desktop/desktop_api.h"

namespace rz::desktop {
namespace {

class NoneDesktop final : public DesktopApi {
 public:
  Hwnd GetForegroundWindow() override { return 0; }
  int GetWindowTextW(Hwnd, char16_t* buf, int maxCount) override {
    if (buf && maxCount > 0) buf[0] = u'\0';
    return 0;
  }
  std::uint32_t GetWindowThreadProcessId(Hwnd, std::uint32_t* processId) override {
    if (processId) *processId = 0;
    return 0;
  }
  int IsWindow(Hwnd) override { return 0; }
  int IsIconic(Hwnd) override { return 0; }
  int ShowWindow(Hwnd, int) override { return 0; }
  int SetForegroundWindow(Hwnd) override { return 0; }
  int BringWindowToTop(Hwnd) override { return 0; }
  int AttachThreadInput(std::uint32_t, std::uint32_t, int) override { return 0; }
  std::uint32_t SendInput(std::uint32_t, const kbInput*, int) override { return 0; }
  std::int16_t GetAsyncKeyState(int) override { return 0; }
  int RegisterHotKey(Hwnd, int, std::uint32_t, std::uint32_t) override { return 0; }
  int GetMessageW(winMsg*, Hwnd, std::uint32_t, std::uint32_t) override { return -1; }
  Handle OpenProcess(std::uint32_t, int, std::uint32_t) override { return 0; }
  int QueryFullProcessImageNameW(Handle, std::uint32_t, char16_t*, std::uint32_t*) override {
    return 0;
  }
  int CloseHandle(Handle) override { return 0; }
  std::uint32_t GetCurrentThreadId() override {
    static std::atomic<std::uint32_t> next{1};
    thread_local const std::uint32_t id = next++;
    return id;
  }
};

}  // namespace

DesktopApi& systemDesktop() {
  static NoneDesktop d;
  return d;
}

}  // namespace rz::desktop
