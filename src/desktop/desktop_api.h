// The Windows desktop as the fill logic sees it: exactly the user32/kernel32 functions it calls,
// behind one interface, so that tracking, focusing and typing run unchanged on Windows, on a
// simulated desktop in tests and on the "none" desktop of the Linux build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rz::desktop {

// A window handle; 0 means no window.
using Hwnd = std::uintptr_t;
// A kernel object handle (process); 0 means none.
using Handle = std::uintptr_t;

static_assert(sizeof(void*) == 8, "the record layouts below are those of 64-bit Windows");

// One keyboard event as SendInput takes it: the platform's INPUT record of type keyboard.
struct kbInput {
  std::uint32_t typ = 1;  // INPUT_KEYBOARD
  std::uint32_t pad0 = 0;
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint32_t pad1 = 0;
  std::uintptr_t extra = 0;
  std::uint64_t pad2 = 0;
};
static_assert(offsetof(kbInput, typ) == 0 && offsetof(kbInput, vk) == 8 &&
              offsetof(kbInput, scan) == 10 && offsetof(kbInput, flags) == 12 &&
              offsetof(kbInput, time) == 16 && offsetof(kbInput, extra) == 24 &&
              sizeof(kbInput) == 40);

// The message record GetMessageW fills: the platform's MSG.
struct winMsg {
  std::uintptr_t hwnd = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::uintptr_t lParam = 0;
  std::uint32_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t private_ = 0;
};
static_assert(offsetof(winMsg, hwnd) == 0 && offsetof(winMsg, message) == 8 &&
              offsetof(winMsg, wParam) == 16 && offsetof(winMsg, lParam) == 24 &&
              offsetof(winMsg, time) == 32 && offsetof(winMsg, x) == 36 &&
              offsetof(winMsg, y) == 40 && offsetof(winMsg, private_) == 44 &&
              sizeof(winMsg) == 48);

// The platform's constants under names of our own (windows.h defines the originals as macros).
inline constexpr std::uint32_t kKeyEventKeyUp = 2;      // KEYEVENTF_KEYUP
inline constexpr std::uint32_t kKeyEventUnicode = 4;    // KEYEVENTF_UNICODE
inline constexpr std::uint32_t kWmHotkey = 0x312;       // WM_HOTKEY
inline constexpr int kSwRestore = 9;                    // SW_RESTORE
inline constexpr std::uint32_t kQueryLimited = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION

// Windows' own names and argument orders; BOOL results are int, UTF-16 is char16_t. The results
// mean what they mean on Windows (0 for failure or "no", and so on).
class DesktopApi {
 public:
  virtual ~DesktopApi() = default;

  // user32.dll
  virtual Hwnd GetForegroundWindow() = 0;
  virtual int GetWindowTextW(Hwnd w, char16_t* buf, int maxCount) = 0;
  virtual std::uint32_t GetWindowThreadProcessId(Hwnd w, std::uint32_t* processId) = 0;
  virtual int IsWindow(Hwnd w) = 0;
  virtual int IsIconic(Hwnd w) = 0;
  virtual int ShowWindow(Hwnd w, int cmd) = 0;
  virtual int SetForegroundWindow(Hwnd w) = 0;
  virtual int BringWindowToTop(Hwnd w) = 0;
  virtual int AttachThreadInput(std::uint32_t idAttach, std::uint32_t idAttachTo, int attach) = 0;
  virtual std::uint32_t SendInput(std::uint32_t count, const kbInput* inputs, int size) = 0;
  virtual std::int16_t GetAsyncKeyState(int vk) = 0;
  virtual int RegisterHotKey(Hwnd w, int id, std::uint32_t modifiers, std::uint32_t vk) = 0;
  virtual int GetMessageW(winMsg* msg, Hwnd w, std::uint32_t filterMin,
                          std::uint32_t filterMax) = 0;

  // kernel32.dll
  virtual Handle OpenProcess(std::uint32_t access, int inherit, std::uint32_t processId) = 0;
  virtual int QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buf,
                                         std::uint32_t* size) = 0;
  virtual int CloseHandle(Handle h) = 0;
  virtual std::uint32_t GetCurrentThreadId() = 0;
};

// The desktop of the running system: the real functions on Windows, the "none" desktop elsewhere
// (no foreground window, no hotkey, every injected key refused). Lives for the whole process.
DesktopApi& systemDesktop();

}  // namespace rz::desktop
