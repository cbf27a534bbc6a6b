// Test helpers: environment variables and scratch folders restored after each test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace rz::testing {

// An empty optional removes the variable. On Windows both the process environment block and the C
// runtime's copy are updated, so getenv and GetEnvironmentVariableA readers agree.
inline void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
#endif
}

inline std::optional<std::string> getEnvVar(const std::string& name) {
#ifdef _WIN32
  char buf[32768];
  DWORD n = GetEnvironmentVariableA(name.c_str(), buf, sizeof buf);
  // A zero return means absent only with ERROR_ENVVAR_NOT_FOUND; any other zero is read as a set
  // but empty value.
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::string(buf, n);
#else
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
#endif
}

class ScopedEnv {
 public:
  // The previous value, or its absence, is captured before overwriting and put back by the
  // destructor. Copying is deleted so no copy can restore it a second time.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(getEnvVar(name_)) {
    setEnv(name_, value);
  }
  ~ScopedEnv() { setEnv(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir() {
    // Two random numbers in the name make a clash with another test's folder unlikely. The
    // destructor's remove_all reports failure through ec instead of throwing.
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("rz-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace rz::testing
