// Reading the vault's login entries: application names and keys, summaries for the page,
// identifiers and time stamps for new entries.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace rz::vault {

using json::textOf;

// True for an object whose "type" is exactly the text "login".
bool isLogin(const json::Value& item);
// Calls fn with each non-empty text of the entry's "apps" array, in order.
template <class Fn>
void forEachAppName(const json::Value& entry, Fn&& fn) {
  const json::Value* apps = entry.isObject() ? entry.find("apps") : nullptr;
  if (!apps || !apps->isArray()) return;
  for (const json::Value& item : *apps) {
    if (item.isString() && !item.text().empty()) fn(item.text());
  }
}
// The same names as a list.
std::vector<std::string_view> appNames(const json::Value& entry);
// Trimmed, simple lower-case, then ".exe" and then ".app" removed.
std::string appKey(std::string_view name);
// False for an empty name; else whether some application name has the same key.
bool hasApp(const json::Value& entry, std::string_view name);
// Whether some application name of the entry has this key (from appKey).
bool hasAppKey(const json::Value& entry, std::string_view key);
// The seven members the page receives; never the password.
json::Value summary(const json::Value& entry);
// A random version 4 UUID in lower-case hexadecimal.
std::string newID();
// UTC, millisecond precision cut (not rounded): 2026-11-14T21:15:00.123Z
std::string nowISO();
std::string isoTime(std::chrono::system_clock::time_point t);

}  // namespace rz::vault
