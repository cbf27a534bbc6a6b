/*
 * Implements the simulated desktop. Every DesktopApi call takes the one mutex, appends a SimCall
 * naming the simulated caller thread, and answers from maps of windows, processes and open
 * handles. Setters script focus rules, focus lag, input refusal and held keys, and observers read
 * back the log and the injected records. Caller ids come from a map keyed by std::thread id and
 * count up from 1000, so one OS thread keeps one id across threadIdOf, GetCurrentThreadId, focus
 * grants and the hotkey queue. GetMessageW blocks on the condition variable until a message is
 * posted or failure is scripted.
 */
#include "desktop/testing/sim_desktop.h"

#include <algorithm>
#include <cstring>

#include "text/unicode.h"

namespace rz::desktop::testing {

Hwnd SimDesktop::addWindow(WindowSetup setup) {
  std::lock_guard lock(mu_);
  // Handles count up by 0x10 from 0x10010 and pids by 4 from 400, so the first window is 0x10010
  // with pid 400 and the second is 0x10020 with pid 404.
  const Hwnd w = nextHwnd_;
  nextHwnd_ += 0x10;
  const std::uint32_t pid = nextPid_;
  nextPid_ += 4;
  processes_[pid] = {text::utf8ToUtf16(setup.image), setup.openable};
  // Creating threads count up from 5000, so they never collide with caller ids until the callers
  // reach 5000.
  windows_[w] = {text::utf8ToUtf16(setup.title), pid, nextThread_++, setup.iconic};
  return w;
}

void SimDesktop::setTitleUnits(Hwnd w, std::u16string units) {
  std::lock_guard lock(mu_);
  // at() throws std::out_of_range for a window that was never added or has been closed.
  windows_.at(w).title = std::move(units);
}

void SimDesktop::closeWindow(Hwnd w) {
  std::lock_guard lock(mu_);
  windows_.erase(w);
  // Closing the foreground window leaves none, so GetForegroundWindow then returns 0.
  if (foreground_ == w) foreground_ = 0;
}

void SimDesktop::setForeground(Hwnd w) {
  std::lock_guard lock(mu_);
  foreground_ = w;
  // Setting the foreground directly cancels any granted request that is still waiting out its lag.
  pendingFocus_.reset();
}

std::uint32_t SimDesktop::threadOf(Hwnd w) {
  std::lock_guard lock(mu_);
  return windows_.at(w).thread;
}

void SimDesktop::setWindowThread(Hwnd w, std::uint32_t thread) {
  std::lock_guard lock(mu_);
  windows_.at(w).thread = thread;
}

void SimDesktop::setFocusPolicy(FocusPolicy p) {
  std::lock_guard lock(mu_);
  policy_ = p;
}

void SimDesktop::setFocusLag(int checks) {
  std::lock_guard lock(mu_);
  focusLag_ = checks;
}

void SimDesktop::refuseInputAfter(std::size_t okCalls, std::uint32_t inserted) {
  std::lock_guard lock(mu_);
  okInputCalls_ = okCalls;
  refusedInserted_ = inserted;
}

void SimDesktop::holdKey(int vk, int polls) {
  std::lock_guard lock(mu_);
  held_[vk] = polls;
}

void SimDesktop::setHotkeyAvailable(bool available) {
  std::lock_guard lock(mu_);
  hotkeyAvailable_ = available;
}

void SimDesktop::postHotkey() {
  postMessage(kWmHotkey);
}

void SimDesktop::postMessage(std::uint32_t message) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(message);
  }
  queued_.notify_all();
}

void SimDesktop::postQuit() {
  // GetMessageW returns 0 for message 0, so a loop that stops on 0 ends here.
  postMessage(0);
}

void SimDesktop::failGetMessage() {
  {
    std::lock_guard lock(mu_);
    getMessageFails_ = true;
  }
  // Wakes a GetMessageW already blocked in wait, so it returns -1 instead of waiting for a
  // message.
  queued_.notify_all();
}

Hwnd SimDesktop::foreground() {
  std::lock_guard lock(mu_);
  return foreground_;
}

bool SimDesktop::iconic(Hwnd w) {
  std::lock_guard lock(mu_);
  return windows_.at(w).iconic;
}

std::vector<kbInput> SimDesktop::records() {
  std::lock_guard lock(mu_);
  return records_;
}

std::vector<KeyEvent> SimDesktop::keyEvents() {
  std::lock_guard lock(mu_);
  std::vector<KeyEvent> out;
  for (const kbInput& r : records_) out.push_back({r.vk, r.scan, r.flags});
  return out;
}

std::u16string SimDesktop::typedUnits() {
  std::lock_guard lock(mu_);
  std::u16string out;
  for (const kbInput& r : records_) {
    // Only records whose flags are exactly the Unicode flag count, so key-ups are skipped: a
    // down/up pair for 'a' adds one 'a', taken from the scan field.
    if (r.flags == kKeyEventUnicode) out += static_cast<char16_t>(r.scan);
  }
  return out;
}

std::vector<SimCall> SimDesktop::calls() {
  std::lock_guard lock(mu_);
  return calls_;
}

std::size_t SimDesktop::count(const std::string& name) {
  std::lock_guard lock(mu_);
  return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(),
                                                [&](const SimCall& c) { return c.name == name; }));
}

std::size_t SimDesktop::openHandles() {
  std::lock_guard lock(mu_);
  return handles_.size();
}

std::uint32_t SimDesktop::hotkeyThread() {
  std::lock_guard lock(mu_);
  return hotkeyThread_;
}

std::uint32_t SimDesktop::threadIdOf(std::thread::id id) {
  std::lock_guard lock(mu_);
  // A thread seen for the first time gets the next id; later calls return the same one.
  auto [it, added] = callers_.try_emplace(id, nextCaller_);
  if (added) ++nextCaller_;
  return it->second;
}

// The same as threadIdOf for the calling thread, for code that already holds mu_.
std::uint32_t SimDesktop::callerLocked() {
  auto [it, added] = callers_.try_emplace(std::this_thread::get_id(), nextCaller_);
  if (added) ++nextCaller_;
  return it->second;
}

void SimDesktop::logLocked(std::string name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  calls_.push_back({std::move(name), callerLocked(), a, b, c});
}

bool SimDesktop::grantFocusLocked(std::uint32_t caller) {
  // WhenAttached needs the ordered pair (caller, foreground window's thread) in attached_; with no
  // foreground window it refuses.
  switch (policy_) {
    case FocusPolicy::Obey:
      return true;
    case FocusPolicy::WhenAttached: {
      auto front = windows_.find(foreground_);
      return front != windows_.end() && attached_.count({caller, front->second.thread}) != 0;
    }
    case FocusPolicy::AfterAltTap:
      // Set by the first injected Alt key-down; nothing here clears it.
      return altTapped_;
    case FocusPolicy::Never:
      return false;
  }
  return false;
}

Hwnd SimDesktop::GetForegroundWindow() {
  std::lock_guard lock(mu_);
  logLocked("GetForegroundWindow");
  // Each check uses up one step of the lag: with a lag of 2, the first two checks after the
  // request still return the old window and the third switches.
  if (pendingFocus_ && pendingChecks_-- <= 0) {
    foreground_ = *pendingFocus_;
    pendingFocus_.reset();
  }
  return foreground_;
}

int SimDesktop::GetWindowTextW(Hwnd w, char16_t* buf, int maxCount) {
  std::lock_guard lock(mu_);
  logLocked("GetWindowTextW", w, static_cast<std::uintptr_t>(maxCount));
  auto it = windows_.find(w);
  // A non-positive maxCount or unknown window returns 0 without writing to buf.
  if (it == windows_.end() || maxCount <= 0) return 0;
  // As Windows does: cut to the buffer, keeping room for the terminator.
  const auto n = std::min<std::size_t>(it->second.title.size(), std::size_t(maxCount) - 1);
  std::copy_n(it->second.title.data(), n, buf);
  buf[n] = u'\0';
  return static_cast<int>(n);
}

std::uint32_t SimDesktop::GetWindowThreadProcessId(Hwnd w, std::uint32_t* processId) {
  std::lock_guard lock(mu_);
  logLocked("GetWindowThreadProcessId", w, processId != nullptr);
  auto it = windows_.find(w);
  // An unknown window gives pid 0 and thread 0.
  if (processId) *processId = it == windows_.end() ? 0 : it->second.pid;
  return it == windows_.end() ? 0 : it->second.thread;
}

int SimDesktop::IsWindow(Hwnd w) {
  std::lock_guard lock(mu_);
  logLocked("IsWindow", w);
  return windows_.count(w) != 0;
}

int SimDesktop::IsIconic(Hwnd w) {
  std::lock_guard lock(mu_);
  logLocked("IsIconic", w);
  auto it = windows_.find(w);
  return it != windows_.end() && it->second.iconic;
}

int SimDesktop::ShowWindow(Hwnd w, int cmd) {
  std::lock_guard lock(mu_);
  logLocked("ShowWindow", w, static_cast<std::uintptr_t>(cmd));
  auto it = windows_.find(w);
  if (it == windows_.end()) return 0;
  // Only the restore command un-minimises; other commands succeed with no effect.
  if (cmd == kSwRestore) it->second.iconic = false;
  return 1;
}

int SimDesktop::SetForegroundWindow(Hwnd w) {
  std::lock_guard lock(mu_);
  const std::uint32_t caller = callerLocked();
  logLocked("SetForegroundWindow", w);
  auto it = windows_.find(w);
  // A minimised window is not brought forward by this request alone.
  if (it == windows_.end() || it->second.iconic || !grantFocusLocked(caller)) return 0;
  if (focusLag_ == 0) {
    foreground_ = w;
  } else {
    // A later granted request replaces a pending one and restarts the count.
    pendingFocus_ = w;
    pendingChecks_ = focusLag_;
  }
  return 1;
}

int SimDesktop::BringWindowToTop(Hwnd w) {
  std::lock_guard lock(mu_);
  logLocked("BringWindowToTop", w);
  // Reports only whether the window exists; the foreground does not change.
  return windows_.count(w) != 0;
}

int SimDesktop::AttachThreadInput(std::uint32_t idAttach, std::uint32_t idAttachTo, int attach) {
  std::lock_guard lock(mu_);
  logLocked("AttachThreadInput", idAttach, idAttachTo, static_cast<std::uintptr_t>(attach));
  // Pairs are ordered, so detaching (a, b) leaves (b, a) in place; the call always reports
  // success.
  if (attach != 0) {
    attached_.insert({idAttach, idAttachTo});
  } else {
    attached_.erase({idAttach, idAttachTo});
  }
  return 1;
}

std::uint32_t SimDesktop::SendInput(std::uint32_t count, const kbInput* inputs, int size) {
  std::lock_guard lock(mu_);
  logLocked("SendInput", count, static_cast<std::uintptr_t>(size));
  // A record size other than kbInput's rejects the whole call without counting it toward the
  // refusal script.
  if (size != static_cast<int>(sizeof(kbInput))) return 0;
  ++inputCalls_;
  std::uint32_t inserted = count;
  // With refuseInputAfter(2, 1), calls one and two insert everything, and from the third on at
  // most one record is inserted and recorded.
  if (okInputCalls_ && inputCalls_ > *okInputCalls_) inserted = std::min(count, refusedInserted_);
  for (std::uint32_t i = 0; i < inserted; ++i) {
    kbInput r;
    std::memcpy(&r, inputs + i, sizeof r);
    records_.push_back(r);
    // Only an Alt key-down (vk 18) lifts the AfterAltTap lock.
    if (r.vk == 18 && (r.flags & kKeyEventKeyUp) == 0) altTapped_ = true;
  }
  return inserted;
}

std::int16_t SimDesktop::GetAsyncKeyState(int vk) {
  std::lock_guard lock(mu_);
  logLocked("GetAsyncKeyState", static_cast<std::uintptr_t>(vk));
  auto it = held_.find(vk);
  if (it == held_.end() || it->second <= 0) return 0;
  // Each query uses up one poll, so holdKey(vk, 2) reads as down twice and then as up.
  --it->second;
  // 0x8001 - 0x10000 is -32767, which as a 16-bit value has both the high (down) and low bits set.
  return static_cast<std::int16_t>(0x8001 - 0x10000);  // down, and pressed since the last query
}

int SimDesktop::RegisterHotKey(Hwnd w, int id, std::uint32_t modifiers, std::uint32_t vk) {
  std::lock_guard lock(mu_);
  logLocked("RegisterHotKey", w, static_cast<std::uintptr_t>(id),
            (std::uintptr_t(modifiers) << 16) | vk);
  if (!hotkeyAvailable_) return 0;
  // The registering thread becomes the only one GetMessageW serves; registering again from another
  // thread moves it.
  hotkeyThread_ = callerLocked();
  return 1;
}

int SimDesktop::GetMessageW(winMsg* msg, Hwnd w, std::uint32_t filterMin, std::uint32_t filterMax) {
  std::unique_lock lock(mu_);
  logLocked("GetMessageW", w, filterMin, filterMax);
  // Messages go to the queue of the thread that registered the hotkey, and only that one.
  if (hotkeyThread_ == 0 || callerLocked() != hotkeyThread_) return -1;
  // The predicate also covers messages posted before the wait began and spurious wakeups.
  queued_.wait(lock, [&] { return getMessageFails_ || !queue_.empty(); });
  // Once failure is scripted, every later call fails, even with messages still queued.
  if (getMessageFails_) return -1;
  const std::uint32_t message = queue_.front();
  queue_.pop_front();
  *msg = winMsg{};
  msg->message = message;
  // Hotkey messages carry wParam 1; every other field stays zero.
  if (message == kWmHotkey) msg->wParam = 1;
  return message == 0 ? 0 : 1;
}

Handle SimDesktop::OpenProcess(std::uint32_t access, int inherit, std::uint32_t processId) {
  std::lock_guard lock(mu_);
  logLocked("OpenProcess", access, static_cast<std::uintptr_t>(inherit), processId);
  auto it = processes_.find(processId);
  if (it == processes_.end() || !it->second.openable) return 0;
  // The pid is recoverable from the handle by subtraction: pid 400 gives 0x100190, which
  // QueryFullProcessImageNameW maps back.
  const Handle h = 0x100000 + processId;
  // Opening one process twice yields the same handle, so a single CloseHandle removes it.
  handles_.insert(h);
  return h;
}

int SimDesktop::QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buf,
                                           std::uint32_t* size) {
  std::lock_guard lock(mu_);
  // size must not be null; its value is logged before it is changed.
  logLocked("QueryFullProcessImageNameW", process, flags, *size);
  if (!handles_.count(process)) return 0;
  const std::u16string& image = processes_.at(static_cast<std::uint32_t>(process - 0x100000)).image;
  // The buffer must hold the terminator too: a 10-unit path needs *size of at least 11. An empty
  // image also fails, and on failure buf and *size stay as they were.
  if (image.empty() || image.size() + 1 > *size) return 0;
  std::copy(image.begin(), image.end(), buf);
  buf[image.size()] = u'\0';
  *size = static_cast<std::uint32_t>(image.size());
  return 1;
}

int SimDesktop::CloseHandle(Handle h) {
  std::lock_guard lock(mu_);
  logLocked("CloseHandle", h);
  // Closing an unknown or already closed handle returns 0.
  return handles_.erase(h) != 0;
}

std::uint32_t SimDesktop::GetCurrentThreadId() {
  std::lock_guard lock(mu_);
  logLocked("GetCurrentThreadId");
  return callerLocked();
}

}  // namespace rz::desktop::testing
