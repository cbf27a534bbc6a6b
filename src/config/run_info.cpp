/*
 * Reads and writes run.json, which holds the port and protected token of the running instance.
 */
#include <charconv>

#include "config/config.h"
#include "config/fs.h"
#include "config/protect.h"
#include "json/json.h"

namespace rz::config {

std::string runInfoPath() {
  return joinPath(confDir(), "run.json");
}

std::optional<runInfo> readRunInfo() {
  auto text = fs::readFile(runInfoPath());
  if (!text) return std::nullopt;
  auto v = parseWholeObject(*text);
  if (!v) return std::nullopt;
  runInfo info;
  // A missing or null port or token keeps its default; a present member of the wrong type rejects
  // the whole file.
  if (const json::Value* p = v->find("port"); p && !p->isNull()) {
    if (!p->isNumber()) return std::nullopt;
    std::string_view lit = p->text();
    // The number's literal text must parse completely as an integer, so "8080" passes but "8080.5"
    // or "1e3" fails.
    auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), info.Port);
    if (ec != std::errc() || end != lit.data() + lit.size()) return std::nullopt;
  }
  if (const json::Value* t = v->find("token"); t && !t->isNull()) {
    if (!t->isString()) return std::nullopt;
    info.Token = unprotectToken(t->text());
  }
  return info;
}

bool writeRunInfo(const runInfo& info) {
  json::Value v = json::Value::object();
  v.set("port", json::Value::number(info.Port));
  v.set("token", json::Value(protectToken(info.Token)));
  return fs::replaceFile(runInfoPath(), json::toJSON(v));
}

}  // namespace rz::config
