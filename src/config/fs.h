// The few file-system calls the two files need, behind one seam so both platforms share the
// logic and tests can point them at a scratch folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rz::config::fs {

// The variable's value; nothing when unset (an empty value is returned as empty).
std::optional<std::string> getEnv(const char* name);
// Creates `path` and its missing parents with 0700; failures are ignored.
void makeDirs(const std::string& path);
std::optional<std::string> readFile(const std::string& path);
// Writes a temporary file beside `path` (0600), flushes it, then renames it over `path`, so a
// crash leaves either the old or the new contents.
bool replaceFile(const std::string& path, std::string_view data);
// Creates `path` only if it does not exist yet (0600); false when it exists or fails.
bool createNewFile(const std::string& path, std::string_view data);
bool removeFile(const std::string& path);
char separator();

}  // namespace rz::config::fs
