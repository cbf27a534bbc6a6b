/*
 * Implements the helpers over login entries: recognising a login, comparing application names by a
 * normalised key, building the summary the page receives, and making the id and time stamp of a
 * new entry. Every read of application names goes through forEachAppName, so names that are not
 * strings, or are empty, are skipped alike everywhere.
 */
#include "vault/entry.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "base/hex.h"
#include "text/unicode.h"
#include "vault/random.h"

namespace rz::vault {

bool isLogin(const json::Value& item) {
  if (!item.isObject()) return false;
  const json::Value* type = item.find("type");
  // A missing "type", a non-string one or any other text makes the item not a login.
  return type && type->isString() && type->text() == "login";
}

std::vector<std::string_view> appNames(const json::Value& entry) {
  std::vector<std::string_view> names;
  forEachAppName(entry, [&names](std::string_view n) { names.push_back(n); });
  return names;
}

std::string appKey(std::string_view name) {
  std::string key = text::toLower(text::trimSpace(name));
  auto cut = [&key](std::string_view suffix) {
    if (key.size() >= suffix.size() &&
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
      key.resize(key.size() - suffix.size());
  };
  // At most one of each suffix is cut, ".exe" first: "Foo.app.exe" becomes "foo", but
  // "foo.exe.app" only becomes "foo.exe".
  cut(".exe");
  cut(".app");
  return key;
}

bool hasAppKey(const json::Value& entry, std::string_view key) {
  bool found = false;
  // Once found is true the || skips appKey, but every remaining name is still visited.
  forEachAppName(entry, [&](std::string_view n) { found = found || appKey(n) == key; });
  return found;
}

bool hasApp(const json::Value& entry, std::string_view name) {
  return !name.empty() && hasAppKey(entry, appKey(name));
}

json::Value summary(const json::Value& entry) {
  json::Value s = json::Value::object();
  for (const char* m : {"id", "title", "username", "url", "sso"})
    s.set(m, json::Value(textOf(entry, m)));
  // Only whether a password exists is sent.
  s.set("hasPw", json::Value(!textOf(entry, "password").empty()));
  json::Value apps = json::Value::array();
  forEachAppName(entry, [&apps](std::string_view n) { apps.push(json::Value(n)); });
  // An entry with no names gets "apps": null rather than an empty array.
  s.set("apps", apps.size() == 0 ? json::Value(nullptr) : std::move(apps));
  return s;
}

std::string newID() {
  std::array<std::uint8_t, 16> b{};
  randomFill(b);
  // Marks version 4 in the high nibble of byte 6 and the variant bits 10 in the top of byte 8.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  // Each insert shifts later offsets by one, which positions 8, 13, 18 and 23 already allow for,
  // giving 36 characters.
  std::string id = toHex(b);
  // Groups of 4, 2, 2, 2 and 6 bytes.
  for (std::size_t at : {8, 13, 18, 23}) id.insert(at, 1, '-');
  return id;
}

std::string isoTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // floor truncates, so .1239 s becomes .123; flooring to days keeps times before 1970 on the
  // right date.
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ms - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                static_cast<int>(hms.subseconds().count()));
  return buf;
}

std::string nowISO() {
  return isoTime(std::chrono::system_clock::now());
}

}  // namespace rz::vault
