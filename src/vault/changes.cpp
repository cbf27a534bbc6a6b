/*
 * Generates random passwords and builds vault edits as account::Change callbacks that capture
 * their arguments and later modify a JSON document in place. Every edit reaches the "entries"
 * array through entriesOf, which puts an empty array in place of a missing or non-array value, and
 * finds an entry by a linear scan for its "id". An edit that finds no matching entry leaves the
 * document unchanged and returns a default Status.
 */
#include "vault/changes.h"

#include <array>

#include "vault/entry.h"
#include "vault/random.h"

namespace rz::vault {
namespace {

// 207 = 3 x 69: bytes from 207 up are dropped so every character is equally likely.
constexpr unsigned kAccept = 3 * 69;
// The table must have exactly 69 characters for kAccept to split evenly among them.
static_assert(pwChars.size() == 69);

json::Value& entriesOf(json::Value& doc) {
  json::Value* e = doc.find("entries");
  // A value of another type under "entries" is discarded.
  if (!e || !e->isArray()) e = &doc.set("entries", json::Value::array());
  return *e;
}

json::Value* findById(json::Value& doc, std::string_view id) {
  for (json::Value& item : entriesOf(doc)) {
    // The first entry with a matching id wins.
    if (item.isObject() && textOf(item, "id") == id) return &item;
  }
  return nullptr;
}

}  // namespace

// A length of 0 returns an empty string without drawing any random bytes.
std::string genPassword(std::size_t length) {
  std::string out;
  out.reserve(length);
  std::array<std::uint8_t, 32> pool{};
  while (out.size() < length) {
    // Roughly 207 of every 256 bytes are kept, so 32 bytes give about 26 characters before a
    // refill.
    randomFill(pool);
    for (std::uint8_t b : pool) {
      if (out.size() == length) break;
      // Each index gets exactly three accepted bytes: 5, 74 and 143 all select character 5.
      if (b < kAccept) out += pwChars[b % pwChars.size()];
    }
  }
  return out;
}

account::Change addEntry(NewEntry e) {
  return [e = std::move(e)](json::Value& doc) -> Status {
    // One stamp serves created, updated and passwordChanged, so the three are equal.
    const std::string stamp = nowISO();
    json::Value apps = json::Value::array();
    // An empty app name leaves the apps list empty.
    if (!e.app.empty()) apps.push(json::Value(e.app));
    json::Value entry = json::Value::object();
    entry.set("id", json::Value(newID()));
    entry.set("type", json::Value("login"));
    entry.set("title", json::Value(e.title));
    entry.set("username", json::Value(e.username));
    entry.set("password", json::Value(e.password));
    entry.set("sso", json::Value(e.sso));
    entry.set("url", json::Value(e.url));
    entry.set("urls", json::Value::array());
    entry.set("apps", std::move(apps));
    entry.set("notes", json::Value(""));
    entry.set("group", json::Value(""));
    entry.set("tags", json::Value::array());
    entry.set("fav", json::Value(false));
    entry.set("custom", json::Value::array());
    entry.set("attachments", json::Value::array());
    entry.set("history", json::Value::array());
    entry.set("match", json::Value("base"));
    entry.set("fill", json::Value("inherit"));
    entry.set("equiv", json::Value::array());
    entry.set("created", json::Value(stamp));
    entry.set("updated", json::Value(stamp));
    entry.set("passwordChanged", json::Value(stamp));
    entriesOf(doc).push(std::move(entry));
    return {};
  };
}

account::Change unassocApp(std::string id, std::string app) {
  return [id = std::move(id), app = std::move(app)](json::Value& doc) -> Status {
    json::Value* entry = findById(doc, id);
    if (!entry) return {};
    const std::string drop = appKey(app);
    json::Value kept = json::Value::array();
    // Every name whose appKey equals the key of app is dropped, not only the first one.
    for (std::string_view name : appNames(*entry)) {
      if (appKey(name) != drop) kept.push(json::Value(name));
    }
    entry->set("apps", std::move(kept));
    // The stamp changes even when no name was removed.
    entry->set("updated", json::Value(nowISO()));
    return {};
  };
}

account::Change assocApp(std::string id, std::string app) {
  return [id = std::move(id), app = std::move(app)](json::Value& doc) -> Status {
    json::Value* entry = findById(doc, id);
    // An already associated app leaves the entry, and its stamp, untouched.
    if (!entry || hasApp(*entry, app)) return {};
    json::Value* apps = entry->find("apps");
    if (apps && apps->isArray()) {
      apps->push(json::Value(app));
    } else {
      json::Value list = json::Value::array();
      list.push(json::Value(app));
      entry->set("apps", std::move(list));
    }
    entry->set("updated", json::Value(nowISO()));
    return {};
  };
}

}  // namespace rz::vault
