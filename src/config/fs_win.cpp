/*
 * Implements the same file-system seam with wide-character Win32 calls, converting paths with
 * widen and narrow. Replacing and creating share one helper that writes a new file without
 * sharing, flushes it, and deletes it if anything failed. Replacing then moves the finished file
 * over the target.
 */
#include <windows.h>

#include <atomic>
#include <string>

#include "config/fs.h"
#include "platform/wide.h"

namespace rz::config::fs {
namespace {

using platform::narrow;
using platform::widen;

// disposition selects how the file is opened; both callers pass CREATE_NEW, so an existing file
// makes this fail.
bool writeNew(const std::wstring& path, std::string_view data, DWORD disposition) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  while (ok && !data.empty()) {
    DWORD written = 0;
    // Writes go in chunks of at most 1 GiB so the size fits a DWORD; a write that reports zero
    // bytes ends the loop as a failure.
    DWORD chunk = static_cast<DWORD>(data.size() > (1u << 30) ? (1u << 30) : data.size());
    ok = WriteFile(h, data.data(), chunk, &written, nullptr) && written > 0;
    data.remove_prefix(written);
  }
  ok = FlushFileBuffers(h) && ok;
  CloseHandle(h);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

}  // namespace

std::optional<std::string> getEnv(const char* name) {
  std::wstring wname = widen(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  // A zero result is ambiguous: a missing variable sets ERROR_ENVVAR_NOT_FOUND, and any other case
  // is reported as an empty value.
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The first call's n counts the terminating null; the second returns the length without it,
  // which the resize trims to.
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  buf.resize(got);
  return narrow(buf);
}

void makeDirs(const std::string& path) {
  std::wstring w = widen(path);
  for (size_t i = 1; i <= w.size(); ++i) {
    // Both backslashes and forward slashes split components.
    if (i == w.size() || w[i] == L'\\' || w[i] == L'/') {
      std::wstring part = w.substr(0, i);
      // Drive roots ("C:") need no creating.
      if (part.size() == 2 && part[1] == L':') continue;
      if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return;
    }
  }
}

std::optional<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      CloseHandle(h);
      return std::nullopt;
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
}

bool replaceFile(const std::string& path, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  std::wstring target = widen(path);
  std::wstring tmp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(counter++);
  if (!writeNew(tmp, data, CREATE_NEW)) return false;
  // MOVEFILE_WRITE_THROUGH makes the move return only after it reaches the disk; on failure the
  // temporary file is deleted.
  if (MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(tmp.c_str());
  return false;
}

bool createNewFile(const std::string& path, std::string_view data) {
  return writeNew(widen(path), data, CREATE_NEW);
}

bool removeFile(const std::string& path) {
  return DeleteFileW(widen(path).c_str()) != 0;
}

char separator() {
  return '\\';
}

}  // namespace rz::config::fs
