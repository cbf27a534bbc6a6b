/*
 * Reads and writes zeveru.json, the saved login record. Saving builds the text by hand in a fixed
 * member order with the token protected, then replaces the file whole. Loading accepts only a file
 * that is one JSON object followed by nothing but white space, opens the stored token and keeps
 * only string-valued secrets. Any read or parse failure yields a default Config.
 */
#include "config/config.h"

#include "config/fs.h"
#include "config/protect.h"
#include "json/json.h"

namespace rz::config {
namespace {

constexpr std::string_view kConfigFile = "zeveru.json";

void appendString(std::string& out, std::string_view s) {
  // Each string becomes one quoted JSON literal on a single line, with HTML-sensitive characters
  // escaped as well.
  json::write(json::Value(s), out, json::WriteOptions{.htmlEscape = true, .indent = false});
}

}  // namespace

std::optional<json::Value> parseWholeObject(std::string_view text) {
  size_t used = 0;
  auto v = json::parse(text, &used);
  if (!v || !v->isObject()) return std::nullopt;
  // Only space, tab, newline or carriage return may follow the object, so "{} x" is refused.
  for (; used < text.size(); ++used) {
    char c = text[used];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
  }
  return v;
}

std::string configText(const std::string& server, const std::string& email,
                       const std::string& token,
                       const std::optional<std::map<std::string, std::string>>& secrets) {
  // Members keep this fixed order, unlike every other object the program writes.
  std::string out = "{\n \"server\": ";
  appendString(out, server);
  out += ",\n \"email\": ";
  appendString(out, email);
  out += ",\n \"token\": ";
  appendString(out, protectToken(token));
  out += ",\n \"secrets\": ";
  // Absent secrets are written as null and an empty map as {}, so a reload can tell the two apart:
  // loadConfig fills Secrets only when the member is an object.
  if (!secrets) {
    out += "null";
  } else if (secrets->empty()) {
    out += "{}";
  } else {
    out += "{";
    bool first = true;
    for (const auto& [mail, sealed] : *secrets) {  // std::map: ascending byte order
      out += first ? "\n  " : ",\n  ";
      first = false;
      appendString(out, mail);
      out += ": ";
      appendString(out, sealed);
    }
    out += "\n }";
  }
  out += "\n}";
  return out;
}

Config loadConfig() {
  Config c;
  auto text = fs::readFile(joinPath(confDir(), kConfigFile));
  if (!text) return c;
  auto v = parseWholeObject(*text);
  if (!v) return c;
  c.Server = std::string(json::textOf(*v, "server"));
  c.Email = std::string(json::textOf(*v, "email"));
  // The stored token is opened back to plain text before it is kept in memory.
  c.Token = unprotectToken(json::textOf(*v, "token"));
  if (const json::Value* s = v->find("secrets"); s && s->isObject()) {
    auto& map = c.Secrets.emplace();
    for (const json::Member* m = s->members(); m != s->membersEnd(); ++m) {
      // Entries whose value is not a string are skipped without error; the rest are kept as they
      // are.
      if (m->value().isString()) map.emplace(std::string(m->key()), std::string(m->value().text()));
    }
  }
  return c;
}

void saveConfig(const std::string& server, const std::string& email, const std::string& token,
                const std::optional<std::map<std::string, std::string>>& secrets) {
  fs::replaceFile(joinPath(confDir(), kConfigFile), configText(server, email, token, secrets));
}

}  // namespace rz::config
