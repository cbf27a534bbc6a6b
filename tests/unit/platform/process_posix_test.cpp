#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"

namespace rz::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "rz-process-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Children of this process still in the process table, reaped or not.
int childCount() {
  int n = 0;
  const std::string me = std::to_string(getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name is in parentheses and may hold spaces: the fields after it are
    // state, then the parent's id.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me) ++n;
  }
  return n;
}

TEST(RunProcess, WaitReturnsExitCode) {
  for (int code : {0, 1, 7, 255}) {
    auto r = runProcess("sh", {"-c", "exit " + std::to_string(code)}, {.wait = true});
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, code);
  }
}

TEST(RunProcess, PassesArgumentsUnchanged) {
  TempDir dir;
  const std::string out = (dir.path() / "args").string();
  const std::vector<std::string> args = {
      "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "", "a b", "\"q\"", "\\", "\xC3\xA9t\xC3\xA9"};
  auto r = runProcess("sh", args, {.wait = true});
  ASSERT_TRUE(r.ok()) << r.error().text();
  ASSERT_EQ(*r, 0);
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "\na b\n\"q\"\n\\\n\xC3\xA9t\xC3\xA9\n");
}

TEST(RunProcess, SignalIsAnError) {
  auto r = runProcess("sh", {"-c", "kill -KILL $$"}, {.wait = true});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "signal: Killed");
}

TEST(RunProcess, MissingProgramIsAnError) {
  for (const std::string program : {"rz-no-such-program-5f2c", "/nonexistent/dir/prog"}) {
    for (bool wait : {true, false}) {
      auto r = runProcess(program, {"x"}, {.wait = wait});
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text(), "start " + program + ": No such file or directory");
    }
  }
}

// Standard streams are /dev/null, and a descriptor we opened without close-on-exec (as Asio
// opens its sockets) does not reach the child.
TEST(RunProcess, ChildGetsNullStreamsAndNoOtherDescriptors) {
  const int leaky = open("/dev/zero", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 3);
  const std::string check =
      "for fd in 0 1 2; do [ \"$(readlink /proc/$$/fd/$fd)\" = /dev/null ] || exit 1; done; "
      "[ -e /proc/$$/fd/" +
      std::to_string(leaky) + " ] && exit 2; exit 0";
  auto r = runProcess("sh", {"-c", check}, {.wait = true});
  close(leaky);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, 0);
}

TEST(RunProcess, NoWaitReturnsAtOnceAndLeavesNoZombie) {
  TempDir dir;
  const std::string marker = (dir.path() / "ran").string();
  const auto before = std::chrono::steady_clock::now();
  auto r = runProcess("sh", {"-c", "sleep 0.3; : > \"$0\"", marker});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 250ms);

  // The child ran to its end...
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(marker));
  // ...and was reaped: nothing of ours stays in the process table, zombie or not.
  while (childCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(childCount(), 0);
}

TEST(ExecutablePath, NamesThisTestProgram) {
  auto p = executablePath();
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_TRUE(fs::path(*p).is_absolute());
  EXPECT_TRUE(fs::equivalent(*p, "/proc/self/exe"));
}

}  // namespace
}  // namespace rz::platform
