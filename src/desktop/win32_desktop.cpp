// The real desktop: each function is looked up by name in user32.dll or kernel32.dll the first
// time it is called (function-local statics make that thread-safe). A function that cannot be
// found behaves as if it had failed.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "desktop/desktop_api.h"

namespace rz::desktop {
namespace {

// The records handed to Windows are the platform's own.
static_assert(sizeof(INPUT) == sizeof(kbInput) && offsetof(INPUT, type) == offsetof(kbInput, typ) &&
              offsetof(INPUT, ki) + offsetof(KEYBDINPUT, wVk) == offsetof(kbInput, vk) &&
              offsetof(INPUT, ki) + offsetof(KEYBDINPUT, wScan) == offsetof(kbInput, scan) &&
              offsetof(INPUT, ki) + offsetof(KEYBDINPUT, dwFlags) == offsetof(kbInput, flags) &&
              offsetof(INPUT, ki) + offsetof(KEYBDINPUT, time) == offsetof(kbInput, time) &&
              offsetof(INPUT, ki) + offsetof(KEYBDINPUT, dwExtraInfo) == offsetof(kbInput, extra));
// The layout of winMsg is checked against MSG, so compilation stops if the platform headers
// disagree.
static_assert(sizeof(MSG) == sizeof(winMsg) && offsetof(MSG, hwnd) == offsetof(winMsg, hwnd) &&
              offsetof(MSG, message) == offsetof(winMsg, message) &&
              offsetof(MSG, wParam) == offsetof(winMsg, wParam) &&
              offsetof(MSG, lParam) == offsetof(winMsg, lParam) &&
              offsetof(MSG, time) == offsetof(winMsg, time) &&
              offsetof(MSG, pt) == offsetof(winMsg, x));
// These values are passed to Windows unchanged, in SendInput records, ShowWindow, OpenProcess and
// the message checks, so they must equal the platform's own.
static_assert(INPUT_KEYBOARD == 1 && KEYEVENTF_KEYUP == kKeyEventKeyUp &&
              KEYEVENTF_UNICODE == kKeyEventUnicode && WM_HOTKEY == kWmHotkey &&
              SW_RESTORE == kSwRestore && PROCESS_QUERY_LIMITED_INFORMATION == kQueryLimited);

constexpr wchar_t kUser32[] = L"user32.dll";
constexpr wchar_t kKernel32[] = L"kernel32.dll";

// A module already loaded is reused; any other is loaded from System32 only. It is never freed, so
// pointers taken from it stay valid.
HMODULE systemModule(const wchar_t* name) {
  if (HMODULE m = GetModuleHandleW(name)) return m;
  // Only from the system folder, never from beside the executable or the current folder.
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <class Fn>
Fn lookup(const wchar_t* dll, const char* name) {
  HMODULE m = systemModule(dll);
  // No module or no such export yields nullptr, which each caller treats as failure.
  if (!m) return nullptr;
  // Through void(*)(), the one function pointer type GCC lets convert to any other silently.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// decltype(&::name) gives the global Windows function's exact type, and :: keeps the member of the
// same name from being picked.
#define RZ_LOOKUP(dll, name) static const auto fn = lookup<decltype(&::name)>(dll, #name)

HWND hwndOf(Hwnd w) {
  return reinterpret_cast<HWND>(w);
}

// Each method looks its function up once, then returns 0, or -1 for GetMessageW, whenever that
// lookup failed.
class Win32Desktop final : public DesktopApi {
 public:
  Hwnd GetForegroundWindow() override {
    RZ_LOOKUP(kUser32, GetForegroundWindow);
    return fn ? reinterpret_cast<Hwnd>(fn()) : 0;
  }

  int GetWindowTextW(Hwnd w, char16_t* buf, int maxCount) override {
    RZ_LOOKUP(kUser32, GetWindowTextW);
    if (!fn || maxCount <= 0) return 0;
    // Windows writes wchar_t, a type distinct from char16_t, so it fills a zeroed temporary of the
    // same length that is then copied whole, unwritten units included as NULs.
    std::vector<wchar_t> wide(static_cast<std::size_t>(maxCount), L'\0');
    const int n = fn(hwndOf(w), wide.data(), maxCount);
    std::copy(wide.begin(), wide.end(), buf);
    // The count is Windows' own, without the terminator.
    return n;
  }

  std::uint32_t GetWindowThreadProcessId(Hwnd w, std::uint32_t* processId) override {
    RZ_LOOKUP(kUser32, GetWindowThreadProcessId);
    DWORD pid = 0;
    // The pid is asked for only when the caller wants it; with no function both results are 0.
    const DWORD thread = fn ? fn(hwndOf(w), processId ? &pid : nullptr) : 0;
    if (processId) *processId = pid;
    return thread;
  }

  int IsWindow(Hwnd w) override {
    RZ_LOOKUP(kUser32, IsWindow);
    return fn ? fn(hwndOf(w)) : 0;
  }

  int IsIconic(Hwnd w) override {
    RZ_LOOKUP(kUser32, IsIconic);
    return fn ? fn(hwndOf(w)) : 0;
  }

  int ShowWindow(Hwnd w, int cmd) override {
    RZ_LOOKUP(kUser32, ShowWindow);
    return fn ? fn(hwndOf(w), cmd) : 0;
  }

  int SetForegroundWindow(Hwnd w) override {
    RZ_LOOKUP(kUser32, SetForegroundWindow);
    return fn ? fn(hwndOf(w)) : 0;
  }

  int BringWindowToTop(Hwnd w) override {
    RZ_LOOKUP(kUser32, BringWindowToTop);
    return fn ? fn(hwndOf(w)) : 0;
  }

  int AttachThreadInput(std::uint32_t idAttach, std::uint32_t idAttachTo, int attach) override {
    RZ_LOOKUP(kUser32, AttachThreadInput);
    return fn ? fn(idAttach, idAttachTo, attach) : 0;
  }

  std::uint32_t SendInput(std::uint32_t count, const kbInput* inputs, int size) override {
    RZ_LOOKUP(kUser32, SendInput);
    if (!fn) return 0;
    // The copy relies on the layout checks above; size is passed on as given, so Windows itself
    // rejects a wrong record size.
    std::vector<INPUT> records(count);
    std::memcpy(records.data(), inputs, count * sizeof(INPUT));
    const UINT inserted = fn(count, records.data(), size);
    // The records carried characters of a password.
    SecureZeroMemory(records.data(), records.size() * sizeof(INPUT));
    // The count of records Windows actually inserted, which may be fewer than count.
    return inserted;
  }

  std::int16_t GetAsyncKeyState(int vk) override {
    RZ_LOOKUP(kUser32, GetAsyncKeyState);
    return fn ? fn(vk) : 0;
  }

  int RegisterHotKey(Hwnd w, int id, std::uint32_t modifiers, std::uint32_t vk) override {
    RZ_LOOKUP(kUser32, RegisterHotKey);
    return fn ? fn(hwndOf(w), id, modifiers, vk) : 0;
  }

  int GetMessageW(winMsg* msg, Hwnd w, std::uint32_t filterMin, std::uint32_t filterMax) override {
    RZ_LOOKUP(kUser32, GetMessageW);
    // -1 is Windows' own error result, so a loop that stops on -1 also stops when the function is
    // missing.
    if (!fn) return -1;
    MSG m{};
    const BOOL r = fn(&m, hwndOf(w), filterMin, filterMax);
    msg->hwnd = reinterpret_cast<std::uintptr_t>(m.hwnd);
    msg->message = m.message;
    msg->wParam = m.wParam;
    // lParam is signed; the cast keeps its bits.
    msg->lParam = static_cast<std::uintptr_t>(m.lParam);
    msg->time = m.time;
    // The point is split into the x and y fields.
    msg->x = m.pt.x;
    msg->y = m.pt.y;
    return r;
  }

  Handle OpenProcess(std::uint32_t access, int inherit, std::uint32_t processId) override {
    RZ_LOOKUP(kKernel32, OpenProcess);
    return fn ? reinterpret_cast<Handle>(fn(access, inherit, processId)) : 0;
  }

  int QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buf,
                                 std::uint32_t* size) override {
    RZ_LOOKUP(kKernel32, QueryFullProcessImageNameW);
    // With a zero size there is no room for a path, so the call fails without asking Windows.
    if (!fn || *size == 0) return 0;
    std::vector<wchar_t> wide(*size, L'\0');
    // n goes in as the buffer length and comes back as the path length without the terminator.
    DWORD n = *size;
    const BOOL ok = fn(reinterpret_cast<HANDLE>(process), flags, wide.data(), &n);
    if (ok) {
      // The whole buffer is copied, so units past the path arrive as NULs; on failure buf and
      // *size are left unchanged.
      std::copy(wide.begin(), wide.end(), buf);
      *size = n;
    }
    return ok;
  }

  int CloseHandle(Handle h) override {
    RZ_LOOKUP(kKernel32, CloseHandle);
    return fn ? fn(reinterpret_cast<HANDLE>(h)) : 0;
  }

  std::uint32_t GetCurrentThreadId() override {
    RZ_LOOKUP(kKernel32, GetCurrentThreadId);
    return fn ? fn() : 0;
  }
};

}  // namespace

// One instance for the whole program, built on the first call.
DesktopApi& systemDesktop() {
  static Win32Desktop d;
  return d;
}

}  // namespace rz::desktop
