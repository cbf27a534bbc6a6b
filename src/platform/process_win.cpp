/*
 * Starts a child process on Windows with its window hidden and all three standard handles on the
 * NUL device. runProcess widens program and arguments, quotes them with windowsCommandLine, opens
 * NUL as an inheritable handle, and names that handle in a one-entry attribute list passed through
 * STARTUPINFOEXW, so CreateProcessW hands the child that handle alone. Handle and AttributeList
 * free their resources on every return path, and the process and thread handles are closed when
 * runProcess returns, waited or not; closing them does not end the child.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/wide.h"
#include "platform/win_error.h"

namespace rz::platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE and other calls as null, so both count as
  // empty.
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

class AttributeList {
 public:
  AttributeList() = default;
  ~AttributeList() {
    if (ready_) DeleteProcThreadAttributeList(get());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  // One attribute: the handles the child may inherit. `handles` must outlive the list.
  bool init(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    // This first call only reports the required size; its failure is expected and not checked.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buf_.resize(size);
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) return false;
    // Set before the update so that the destructor still deletes the initialised list when the
    // update fails.
    ready_ = true;
    return UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr) != FALSE;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
  }

 private:
  std::vector<unsigned char> buf_;
  bool ready_ = false;
};

Error lastError(const std::string& what) {
  return Error(what + ": " + windowsErrorText(GetLastError()));
}

}  // namespace

Result<int> runProcess(const std::string& program, const std::vector<std::string>& args,
                       SpawnOptions opt) {
  std::vector<std::wstring> wideArgs;
  wideArgs.reserve(args.size());
  for (const auto& a : args) wideArgs.push_back(widen(a));
  std::wstring cmd = windowsCommandLine(widen(program), wideArgs);
  const std::string what = "start " + program;

  // The child's standard handles: NUL, inheritable, and the only handle it inherits, so no
  // socket or file of ours leaks into it (sockets are inheritable by default).
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  // The handle must be inheritable for the handle list to accept it.
  sa.bInheritHandle = TRUE;
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &sa, OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) return lastError(what);

  // The array lives until runProcess returns, longer than the CreateProcessW call that reads the
  // list.
  HANDLE inherit[1] = {nul.get()};
  AttributeList attrs;
  if (!attrs.init(inherit, 1)) return lastError(what);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = nul.get();
  si.StartupInfo.hStdError = nul.get();
  si.lpAttributeList = attrs.get();

  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets its own buffer (cmd).
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &si.StartupInfo, &pi)) {
    return lastError(what);
  }
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  // Without wait the handles close here and the child keeps running on its own.
  if (!opt.wait) return 0;

  // Any result but a signalled process, such as WAIT_FAILED, is reported with GetLastError.
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
    return lastError("wait " + program);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return lastError("wait " + program);
  // Codes above INT_MAX, such as status values with the high bit set, come out negative.
  return static_cast<int>(code);
}

}  // namespace rz::platform
