#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/wide.h"

namespace rz::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> readArgs(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      out.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

fs::path testDir() {
  auto self = executablePath();
  EXPECT_TRUE(self.ok());
  return fs::path(widen(*self)).parent_path();
}

// The real round trip: a child program reports the arguments that both the C runtime and
// CommandLineToArgvW read from the command line we built. The program itself lives in a
// folder whose name needs quoting.
TEST(RunProcessWindows, ArgumentsArriveExactly) {
  const fs::path dir = fs::temp_directory_path() / widen(
                                                       "rz argv \xC3\xA9"
                                                       "cho");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = dir / L"argv_echo.exe";
  fs::copy_file(testDir() / L"argv_echo.exe", exe);
  const fs::path out = dir / L"out args";

  const std::vector<std::string> awkward = {
      "",
      "a b",
      "tab\there",
      "quote\"inside",
      "trailing\\",
      "dir with space\\",
      "back\\\\\"quote",
      "\\\\server\\share name\\",
      "\"",
      "\\",
      "\\\"",
      "two  spaces",
      " lead",
      "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
      "%PATH%",
      "^&|<>",
      "-x=\"y z\"",
      "url.dll,FileProtocolHandler",
      "line\nbreak",
      "\"\"",
  };
  std::vector<std::string> args = {narrow(out.wstring())};
  args.insert(args.end(), awkward.begin(), awkward.end());

  auto r = runProcess(narrow(exe.wstring()), args, {.wait = true});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, static_cast<int>(awkward.size()));
  EXPECT_EQ(readArgs(out), awkward);
  EXPECT_EQ(readArgs(fs::path(out.wstring() + L".shell")), awkward);
  fs::remove_all(dir);
}

// An inheritable handle of ours (sockets are inheritable by default) must not reach the child:
// with the pipe's write end closed here, a read sees the broken pipe at once unless a living
// child holds a copy of it.
TEST(RunProcessWindows, ChildInheritsNoOtherHandle) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
  const auto start = std::chrono::steady_clock::now();
  auto r = runProcess(narrow((testDir() / L"argv_echo.exe").wstring()), {"--hold"});
  CloseHandle(writeEnd);
  ASSERT_TRUE(r.ok()) << r.error().text();
  char byte = 0;
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(readEnd, &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(readEnd);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(RunProcessWindows, SearchPathAndExitCode) {
  auto r = runProcess("cmd", {"/c", "exit 7"}, {.wait = true});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, 7);
}

TEST(RunProcessWindows, MissingProgramIsAnError) {
  for (bool wait : {true, false}) {
    auto r = runProcess("rz-no-such-program-5f2c", {"x"}, {.wait = wait});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text().rfind("start rz-no-such-program-5f2c: ", 0), 0u) << r.error().text();
  }
}

TEST(ExecutablePathWindows, NamesThisTestProgram) {
  auto p = executablePath();
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_EQ(fs::path(widen(*p)).filename(), L"platform_tests.exe");
  EXPECT_TRUE(fs::exists(fs::path(widen(*p))));
}

}  // namespace
}  // namespace rz::platform
