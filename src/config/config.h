// The two files of the program: run.json (the running instance) and zeveru.json (the last
// completed login and each account's sealed secret key), in the per-user folder "Ravlo".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace rz::config {

// The folder, created (0700) on every call; "Ravlo" relative to the working directory when
// neither a configuration nor a home directory is known.
std::string confDir();
// dir joined with name by the platform's separator.
std::string joinPath(std::string_view dir, std::string_view name);

struct Config {
  std::string Server;
  std::string Email;
  std::string Token;  // opened (plain) in memory
  std::optional<std::map<std::string, std::string>> Secrets;
};

// The file's text as one JSON object with nothing but white space after it, as a strict decoder
// reads a whole file; nothing otherwise.
std::optional<json::Value> parseWholeObject(std::string_view text);

// Never fails: anything unreadable yields the empty record.
Config loadConfig();
// Replaces zeveru.json (atomically, 0600); failures are silent.
void saveConfig(const std::string& server, const std::string& email, const std::string& token,
                const std::optional<std::map<std::string, std::string>>& secrets);
// The exact bytes saveConfig writes.
std::string configText(const std::string& server, const std::string& email,
                       const std::string& token,
                       const std::optional<std::map<std::string, std::string>>& secrets);

struct runInfo {
  std::int64_t Port = 0;
  std::string Token;  // opened (plain) in memory
};

// Reads run.json; nothing when it cannot be read or parsed.
std::optional<runInfo> readRunInfo();
// Writes run.json compact with the token protected, 0600; false on failure.
bool writeRunInfo(const runInfo& info);
std::string runInfoPath();

}  // namespace rz::config
