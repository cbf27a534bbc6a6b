// A generated vault document for benchmarks: `entries` login entries with the 22 members a
// new entry gets, filled with plausible values (about 500 bytes of compact JSON each), plus
// the empty "groups", "settings" and "trash" of a fresh document. Deterministic for a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "json/value.h"

namespace rz::bench {

// Every value is drawn from the single state `s_`, so the same seed and the same sequence of calls
// give the same documents; an extra call to entry between vault calls shifts all later output.
class VaultGen {
 public:
  // Seed 0 gives state 1 rather than 0, a state the xorshift step would never leave.
  explicit VaultGen(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  // Entries are numbered 0 to entries-1; with 0 the document still has all four members, with an
  // empty list.
  json::Value vault(std::size_t entries) {
    json::Value list = json::Value::array();
    for (std::size_t i = 0; i < entries; ++i) list.push(entry(i));
    json::Value doc = json::Value::object();
    doc.set("entries", std::move(list));
    doc.set("groups", json::Value::array());
    doc.set("settings", json::Value::object());
    doc.set("trash", json::Value::array());
    return doc;
  }

  json::Value entry(std::size_t i) {
    using json::Value;
    static const char* const kSites[] = {
        "banque",  "messagerie", "impots",  "ameli",     "fournisseur", "boutique", "forum",
        "journal", "mutuelle",   "energie", "assurance", "travail",     "cloud",    "jeux"};
    static const char* const kApps[] = {"chrome.exe", "firefox.exe", "outlook.exe",
                                        "Teams.exe",  "putty.exe",   "KeePass.exe"};
    static const char* const kFirst[] = {"marie", "jean", "lucie", "pierre", "chloe", "hugo"};
    const char* site = kSites[next() % std::size(kSites)];
    // Drawn once, so created, updated and passwordChanged hold the same stamp.
    const std::string stamp = timestamp();

    Value e = Value::object();
    e.set("id", Value(uuid()));
    e.set("type", Value("login"));
    e.set("title", Value(std::string(site) + (next() % 4 == 0 ? " \xC3\xA9t\xC3\xA9 " : " ") +
                         std::to_string(i)));
    e.set("username", Value(std::string(kFirst[next() % std::size(kFirst)]) + "." +
                            std::to_string(next() % 100000) + "@exemple.fr"));
    e.set("password", Value(password(20)));
    e.set("sso", Value(next() % 10 == 0 ? "google" : ""));
    e.set("url", Value("https://www." + std::string(site) + std::to_string(i % 997) +
                       ".exemple.fr/connexion"));
    e.set("urls", Value::array());
    Value apps = Value::array();
    // Two entries in three get one application; the second draw happens only for them.
    if (next() % 3 != 0) apps.push(Value(kApps[next() % std::size(kApps)]));
    e.set("apps", std::move(apps));
    e.set("notes", Value(""));
    e.set("group", Value(""));
    e.set("tags", Value::array());
    e.set("fav", Value(next() % 8 == 0));
    e.set("custom", Value::array());
    e.set("attachments", Value::array());
    e.set("history", Value::array());
    e.set("match", Value("base"));
    e.set("fill", Value("inherit"));
    e.set("equiv", Value::array());
    e.set("created", Value(stamp));
    e.set("updated", Value(stamp));
    e.set("passwordChanged", Value(stamp));
    return e;
  }

 private:
  // The multiply changes only the returned value; the state `s_` keeps the plain xorshift result.
  std::uint64_t next() {  // xorshift64*
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }

  std::string uuid() {
    char buf[40];
    const std::uint64_t a = next(), b = next();
    // The groups are 32 high bits of a, 16 more bits of a, a fixed 4 followed by 12 low bits of a,
    // 14 bits of b with the top bit set (so always 8000 to bfff), and the low 48 bits of b.
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>(a >> 16) & 0xFFFF, static_cast<unsigned>(a) & 0xFFF,
                  (static_cast<unsigned>(b >> 48) & 0x3FFF) | 0x8000,
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
  }

  std::string password(std::size_t n) {
    // The set has no I, O, l, 0 or 1; `sizeof kChars - 1` leaves out the terminating NUL, so it is
    // never picked.
    static const char kChars[] =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!#$%&*+-=?@^_<>";
    std::string p;
    for (std::size_t i = 0; i < n; ++i) p += kChars[next() % (sizeof kChars - 1)];
    return p;
  }

  std::string timestamp() {
    char buf[32];
    // The year runs from 2018 to 2025 and the day from 1 to 28, so every month/day pair is a real
    // date.
    std::snprintf(buf, sizeof buf, "20%02u-%02u-%02uT%02u:%02u:%02u.%03uZ",
                  static_cast<unsigned>(18 + next() % 8), static_cast<unsigned>(1 + next() % 12),
                  static_cast<unsigned>(1 + next() % 28), static_cast<unsigned>(next() % 24),
                  static_cast<unsigned>(next() % 60), static_cast<unsigned>(next() % 60),
                  static_cast<unsigned>(next() % 1000));
    return buf;
  }

  std::uint64_t s_;
};

}  // namespace rz::bench
