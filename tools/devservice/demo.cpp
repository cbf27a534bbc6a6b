/*
 * Builds the demo account: a random master password and secret key, plus a vault document with
 * twelve sample entries, both passed to Service::addAccount, which seals the vault and replaces
 * any account with that e-mail. createDemo returns the credentials so the caller can print them;
 * nothing else keeps them.
 */
#include "demo.h"

#include "crypto/backend.h"
#include "json/json.h"
#include "vault/changes.h"
#include "vault/entry.h"

namespace rz::devservice {
namespace {

// Letters and digits that cannot be misread, as in secret keys.
constexpr std::string_view kClear = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Maps each random byte to a letter by its value modulo the alphabet's length; with the 32 letters
// of kClear, byte 200 gives index 8, 'J'.
std::string randomFrom(std::string_view alphabet, size_t n) {
  std::string raw(n, '\0');
  (void)crypto::randomBytes({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
  std::string out;
  for (unsigned char c : raw) out += alphabet[c % alphabet.size()];
  return out;
}

json::Value demoVault() {
  json::Value doc = json::Value::object();
  doc.set("groups", json::Value::array());
  doc.set("trash", json::Value::array());
  json::Value settings = json::Value::object();
  settings.set("fill", json::Value("auto"));
  settings.set("noFill", json::Value(""));
  settings.set("equiv", json::Value(""));
  settings.set("sites", json::Value::object());
  doc.set("settings", std::move(settings));
  doc.set("entries", json::Value::array());
  struct Row {
    const char* title;
    const char* user;
    const char* sso;
    const char* app;
  };
  const Row rows[] = {
      {"Messagerie", "claire.martin@exemple.fr", "", "notepad.exe"},
      {"Banque en ligne", "78451236", "", ""},
      {"GitHub", "cmartin", "github", ""},
      {"Impôts", "1234567890123", "", ""},
      {"Wi-Fi maison", "", "", ""},
      {"Forum photo", "claire_m", "", ""},
      {"Slack équipe", "claire@exemple.fr", "google", ""},
      {"Comptabilité", "cmartin", "", "compta.exe"},
      {"Routeur", "admin", "", ""},
      {"Steam", "clairem", "steam", ""},
      {"Mutuelle", "claire.martin", "", ""},
      {"VPN travail", "c.martin", "", "vpnclient.exe"},
  };
  for (const Row& r : rows) {
    vault::NewEntry e;
    e.title = r.title;
    e.username = r.user;
    e.sso = r.sso;
    e.app = r.app;
    // Entries that sign in through another service get no password of their own.
    if (e.sso.empty()) e.password = vault::genPassword(20);
    (void)vault::addEntry(std::move(e))(doc);
  }
  return doc;
}

}  // namespace

DemoCredentials createDemo(Service& service) {
  DemoCredentials c;
  c.email = "demo@ravlo.test";
  c.master = "demo-" + randomFrom("abcdefghijkmnopqrstuvwxyz23456789", 12);
  std::string raw = randomFrom(kClear, 25);
  // Splits the 25 letters into five groups of five joined by dashes, 29 characters in all.
  for (size_t i = 0; i < raw.size(); i += 5) {
    if (i) c.secret += '-';
    c.secret.append(raw, i, 5);
  }
  NewAccount a;
  a.email = c.email;
  a.master = c.master;
  a.secret = c.secret;
  // The hint is the first group of the secret key.
  a.hint = raw.substr(0, 5);
  a.vault = demoVault();
  service.addAccount(a);
  return c;
}

}  // namespace rz::devservice
