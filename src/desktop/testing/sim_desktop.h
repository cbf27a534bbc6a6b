// A simulated Windows desktop for unit tests: windows with titles, owning threads and processes,
// a foreground window, a keyboard that logs every injected record, a hotkey message queue, and
// scripted refusals of the kinds real Windows makes. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_api.h"

namespace rz::desktop::testing {

// When SetForegroundWindow takes effect.
enum class FocusPolicy {
  Obey,          // always
  WhenAttached,  // only from a thread attached to the foreground window's thread
  AfterAltTap,   // only once an Alt key event has been injected (Windows' foreground lock)
  Never,
};

struct WindowSetup {
  std::string title;     // UTF-8
  std::string image;     // full path of the owning executable
  bool openable = true;  // whether OpenProcess succeeds on the owner
  bool iconic = false;
};

// One injected record, as it matters to the receiving application.
struct KeyEvent {
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  bool operator==(const KeyEvent&) const = default;
};

// One call of the interface, with the simulated OS thread that made it.
struct SimCall {
  std::string name;
  std::uint32_t thread = 0;
  std::uintptr_t a = 0, b = 0, c = 0;  // the first arguments that matter
};

class SimDesktop final : public DesktopApi {
 public:
  // Set-up. Each window gets a process and a creating thread of its own.
  Hwnd addWindow(WindowSetup setup);
  void setTitleUnits(Hwnd w, std::u16string units);
  void closeWindow(Hwnd w);
  void setForeground(Hwnd w);  // 0: no foreground window
  std::uint32_t threadOf(Hwnd w);
  // Makes `thread` (a simulated id, see threadIdOf) the window's creating thread.
  void setWindowThread(Hwnd w, std::uint32_t thread);

  // Scripted behaviour.
  void setFocusPolicy(FocusPolicy p);
  // A granted foreground request shows only after this many further foreground checks.
  void setFocusLag(int checks);
  // The first `okCalls` SendInput calls insert everything; later ones insert `inserted` records.
  void refuseInputAfter(std::size_t okCalls, std::uint32_t inserted = 0);
  // The key reads as down for its next `polls` GetAsyncKeyState queries.
  void holdKey(int vk, int polls);
  void setHotkeyAvailable(bool available);

  // The hotkey thread's queue.
  void postHotkey();
  void postMessage(std::uint32_t message);
  void postQuit();
  void failGetMessage();

  // Observations.
  Hwnd foreground();
  bool iconic(Hwnd w);
  std::vector<kbInput> records();
  std::vector<KeyEvent> keyEvents();
  // The Unicode key-down units injected, in order.
  std::u16string typedUnits();
  std::vector<SimCall> calls();
  std::size_t count(const std::string& name);
  std::size_t openHandles();
  std::uint32_t hotkeyThread();
  // The simulated id of the calling thread, as GetCurrentThreadId gives it.
  std::uint32_t threadIdOf(std::thread::id id);

  // DesktopApi
  Hwnd GetForegroundWindow() override;
  int GetWindowTextW(Hwnd w, char16_t* buf, int maxCount) override;
  std::uint32_t GetWindowThreadProcessId(Hwnd w, std::uint32_t* processId) override;
  int IsWindow(Hwnd w) override;
  int IsIconic(Hwnd w) override;
  int ShowWindow(Hwnd w, int cmd) override;
  int SetForegroundWindow(Hwnd w) override;
  int BringWindowToTop(Hwnd w) override;
  int AttachThreadInput(std::uint32_t idAttach, std::uint32_t idAttachTo, int attach) override;
  std::uint32_t SendInput(std::uint32_t count, const kbInput* inputs, int size) override;
  std::int16_t GetAsyncKeyState(int vk) override;
  int RegisterHotKey(Hwnd w, int id, std::uint32_t modifiers, std::uint32_t vk) override;
  int GetMessageW(winMsg* msg, Hwnd w, std::uint32_t filterMin, std::uint32_t filterMax) override;
  Handle OpenProcess(std::uint32_t access, int inherit, std::uint32_t processId) override;
  int QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buf,
                                 std::uint32_t* size) override;
  int CloseHandle(Handle h) override;
  std::uint32_t GetCurrentThreadId() override;

 private:
  struct Window {
    std::u16string title;
    std::uint32_t pid = 0;
    std::uint32_t thread = 0;
    bool iconic = false;
  };
  struct Process {
    std::u16string image;
    bool openable = true;
  };

  std::uint32_t callerLocked();
  void logLocked(std::string name, std::uintptr_t a = 0, std::uintptr_t b = 0,
                 std::uintptr_t c = 0);
  bool grantFocusLocked(std::uint32_t caller);

  std::mutex mu_;
  std::condition_variable queued_;
  Hwnd nextHwnd_ = 0x10010;
  std::uint32_t nextPid_ = 400;
  std::uint32_t nextThread_ = 5000;
  std::uint32_t nextCaller_ = 1000;
  std::map<Hwnd, Window> windows_;
  std::map<std::uint32_t, Process> processes_;
  std::map<std::thread::id, std::uint32_t> callers_;
  Hwnd foreground_ = 0;
  std::optional<Hwnd> pendingFocus_;
  int pendingChecks_ = 0;
  int focusLag_ = 0;
  FocusPolicy policy_ = FocusPolicy::Obey;
  bool altTapped_ = false;
  std::set<std::pair<std::uint32_t, std::uint32_t>> attached_;
  std::optional<std::size_t> okInputCalls_;
  std::uint32_t refusedInserted_ = 0;
  std::size_t inputCalls_ = 0;
  std::vector<kbInput> records_;
  std::map<int, int> held_;
  std::set<Handle> handles_;
  bool hotkeyAvailable_ = true;
  std::uint32_t hotkeyThread_ = 0;
  std::deque<std::uint32_t> queue_;
  bool getMessageFails_ = false;
  std::vector<SimCall> calls_;
};

}  // namespace rz::desktop::testing
