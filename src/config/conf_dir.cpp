/*
 * Works out the per-user configuration folder from environment variables and creates it before
 * returning its path.
 */
#include "config/config.h"
#include "config/fs.h"

namespace rz::config {
namespace {

std::string nonEmptyEnv(const char* name) {
  // An unset variable and an empty one both come back empty, so callers treat them alike.
  return fs::getEnv(name).value_or(std::string());
}

// The per-user configuration directory, else the home directory, else nothing.
std::string baseDir() {
#ifdef _WIN32
  if (auto d = nonEmptyEnv("AppData"); !d.empty()) return d;
  return nonEmptyEnv("USERPROFILE");
#else
  if (auto d = nonEmptyEnv("XDG_CONFIG_HOME"); !d.empty()) return d;
  if (auto home = nonEmptyEnv("HOME"); !home.empty()) return joinPath(home, ".config");
  return {};
#endif
}

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  // An empty dir yields the bare name, so an unknown base gives a folder relative to the working
  // directory.
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  // A separator is added only when dir does not already end in one: "/home/a/" with "x" gives
  // "/home/a/x".
  if (out.back() != fs::separator()) out += fs::separator();
  out += name;
  return out;
}

std::string confDir() {
  std::string dir = joinPath(baseDir(), "Ravlo");
  fs::makeDirs(dir);
  return dir;
}

}  // namespace rz::config
