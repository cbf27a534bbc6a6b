#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace rz::platform {
namespace {

std::string errnoText(int err) {
  return std::generic_category().message(err);
}

// Owns the spawn attributes so every exit path releases them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Empty input, discarded output, no descriptor of ours beyond the three (Asio opens its
  // sockets without close-on-exec), default signal dispositions and an empty signal mask (an
  // ignored SIGPIPE would otherwise carry over into the child).
  int prepare() {
    if (int rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0))
      return rc;
    if (int rc = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0))
      return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&actions_, 1, 2)) return rc;
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

int waitFor(pid_t pid, int& status) {
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

Result<int> runProcess(const std::string& program, const std::vector<std::string>& args,
                       SpawnOptions opt) {
  SpawnSetup setup;
  if (int rc = setup.prepare()) return Error("start " + program + ": " + errnoText(rc));

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (program not found, not executable) as the result here.
  if (int rc = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(),
                            environ)) {
    return Error("start " + program + ": " + errnoText(rc));
  }

  if (!opt.wait) {
    try {
      std::thread([pid] {
        int status = 0;
        waitFor(pid, status);
      }).detach();
    } catch (const std::system_error&) {
      // Without a thread the child stays a zombie until we exit; it did start, though.
    }
    return 0;
  }

  int status = 0;
  if (int rc = waitFor(pid, status)) return Error("wait " + program + ": " + errnoText(rc));
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigdescr_np(sig);
    return Error("signal: " + (name ? std::string(name) : std::to_string(sig)));
  }
  return Error("wait " + program + ": unexpected status " + std::to_string(status));
}

}  // namespace rz::platform
