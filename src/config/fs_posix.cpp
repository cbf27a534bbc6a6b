/*
 * Implements the file-system seam with POSIX calls: environment lookup, nested directory creation,
 * whole-file reads, and writes that go to a freshly created exclusive file and are synced before
 * they are exposed. Interrupted reads and writes are retried.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "config/fs.h"

namespace rz::config::fs {
namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may accept fewer bytes than asked; the loop moves past what was written until nothing
    // is left, retrying on EINTR.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> getEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

void makeDirs(const std::string& path) {
  if (path.empty()) return;
  // Each prefix ending at a slash, and then the whole path, is created in turn. Starting at 1
  // skips the root of an absolute path, and an existing directory is not an error.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool replaceFile(const std::string& path, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  // The process id plus a per-process counter keeps temporary names apart across processes and
  // concurrent calls, e.g. "run.json.tmp-4242-0".
  std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  // The close result is checked too, since a write error can surface there.
  ok = (::close(fd) == 0) && ok;
  // rename replaces the target in one step; on any failure the temporary file is removed.
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool createNewFile(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

char separator() {
  return '/';
}

}  // namespace rz::config::fs
