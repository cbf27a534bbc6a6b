/*
 * Keeps accounts and tokens in memory and, when a data folder is given, mirrors them to
 * accounts.json plus one vault file per account under vaults/. The constructor loads both and
 * moves any vault still stored inline in accounts.json into its own file; save rewrites
 * accounts.json without vaults, and saveVault rewrites or removes one vault file. With an empty
 * folder every load and write is skipped.
 */
#include "store.h"

#include <filesystem>

#include "base/hex.h"
#include "config/fs.h"
#include "crypto/backend.h"
#include "json/json.h"

namespace rz::devservice {
namespace {

std::int64_t asInt(const json::Value* v) {
  // A missing or non-numeric member reads as 0.
  if (!v || !v->isNumber()) return 0;
  return std::stoll(std::string(v->text()));
}

}  // namespace

Store::Store(std::string dir) : dir_(std::move(dir)) {
  if (dir_.empty()) return;
  // Creates the vaults folder up front so later vault writes have a directory.
  std::filesystem::create_directories(std::filesystem::path(dir_) / "vaults");
  auto root = json::parseObject(config::fs::readFile(dir_ + "/accounts.json").value_or(""));
  if (!root) return;
  if (const json::Value* list = root->find("accounts"); list && list->isObject()) {
    for (const json::Member* m = list->members(); m != list->membersEnd(); ++m) {
      const json::Value& a = m->value();
      Account acc;
      acc.email = std::string(m->key());
      acc.salt = std::string(json::textOf(a, "salt"));
      acc.iter = asInt(a.find("iter"));
      acc.hint = std::string(json::textOf(a, "hint"));
      acc.proof = std::string(json::textOf(a, "proof"));
      acc.factor = std::string(json::textOf(a, "factor"));
      acc.totpKey = std::string(json::textOf(a, "totp"));
      acc.version = asInt(a.find("version"));
      // Folders written before vaults had files of their own keep them here: moved out now,
      // before the next save leaves them behind.
      if (const json::Value* b = a.find("blob"); b && b->isObject()) {
        // The inline copy wins even if a vault file also exists, and is written out at once.
        acc.blob = json::toJSON(*b);
        saveVault(acc);
      } else {
        // No inline blob: the vault file, or empty when it cannot be read.
        acc.blob = config::fs::readFile(vaultPath(acc.email)).value_or("");
      }
      acc.entryCount = asInt(a.find("entry_count"));
      if (const json::Value* d = a.find("devices"); d && d->isArray())
        for (const json::Value& t : *d) acc.deviceTokens.emplace_back(t.text());
      accounts[acc.email] = std::move(acc);
    }
  }
  if (const json::Value* t = root->find("tokens"); t && t->isObject())
    for (const json::Member* m = t->members(); m != t->membersEnd(); ++m)
      tokens[std::string(m->key())] = std::string(m->value().text());
}

std::string Store::vaultPath(const std::string& email) const {
  // Hashing the address gives every account a fixed-length hex file name, whatever characters the
  // e-mail contains.
  return dir_ + "/vaults/" + toHex(crypto::sha256(email)) + ".json";
}

// Blobs are left out; they live only in the vault files that saveVault writes.
void Store::save() {
  if (dir_.empty()) return;
  json::Value list = json::Value::object();
  for (const auto& [email, a] : accounts) {
    json::Value v = json::Value::object();
    v.set("salt", json::Value(a.salt));
    v.set("iter", json::Value::number(a.iter));
    v.set("hint", json::Value(a.hint));
    v.set("proof", json::Value(a.proof));
    v.set("factor", json::Value(a.factor));
    v.set("totp", json::Value(a.totpKey));
    v.set("version", json::Value::number(a.version));
    v.set("entry_count", json::Value::number(a.entryCount));
    json::Value devices = json::Value::array();
    for (const auto& t : a.deviceTokens) devices.push(json::Value(t));
    v.set("devices", std::move(devices));
    list.set(email, std::move(v));
  }
  json::Value tokenMap = json::Value::object();
  for (const auto& [t, email] : tokens) tokenMap.set(t, json::Value(email));
  json::Value root = json::Value::object();
  root.set("accounts", std::move(list));
  root.set("tokens", std::move(tokenMap));
  (void)config::fs::replaceFile(dir_ + "/accounts.json", json::toIndentedJSON(root));
}

void Store::saveVault(const Account& acc) {
  if (dir_.empty()) return;
  if (acc.blob.empty()) {
    // An account without a vault leaves no stale file behind.
    std::filesystem::remove(vaultPath(acc.email));
    return;
  }
  (void)config::fs::replaceFile(vaultPath(acc.email), acc.blob);
}

}  // namespace rz::devservice
