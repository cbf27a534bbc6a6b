// Test helper: writes the arguments it received after the first to the file named by the
// first, as the C runtime split them (FILE) and as CommandLineToArgvW splits them
// (FILE.shell): UTF-8, each argument followed by a NUL byte. Exits with the argument count.
// With the single argument --hold it only stays alive for two seconds.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/wide.h"

namespace {

bool writeArgs(const std::wstring& path, int argc, wchar_t** argv) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = rz::platform::narrow(argv[i]);
    std::fwrite(a.data(), 1, a.size(), f);
    std::fputc('\0', f);
  }
  return std::fclose(f) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return -1;
  if (argc == 2 && std::wstring(argv[1]) == L"--hold") {
    Sleep(2000);
    return 0;
  }
  if (!writeArgs(argv[1], argc, argv)) return -2;
  int n = 0;
  wchar_t** shell = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!shell) return -3;
  const bool ok = writeArgs(std::wstring(argv[1]) + L".shell", n, shell);
  LocalFree(shell);
  return ok ? argc - 2 : -4;
}
