// Login with the master password and secret key, and the second factor that may follow.
#include <map>
#include <optional>
#include <utility>

#include "account/login_rules.h"
#include "account/service_client.h"
#include "account/session_state.h"
#include "config/config.h"
#include "crypto/seal.h"
#include "json/json.h"
#include "text/unicode.h"

namespace rz::account {
namespace {

// A derived key that is wiped on every path out of the scope that holds it.
struct LocalKey {
  // Empty until a key is derived. The destructor wipes only a set key, so returning before
  // derivation wipes nothing.
  std::optional<crypto::Key32> key;
  LocalKey() = default;
  LocalKey(const LocalKey&) = delete;
  LocalKey& operator=(const LocalKey&) = delete;
  ~LocalKey() {
    if (key) crypto::wipe(key->data(), key->size());
  }
};

// The secret key from this account's stored copy, or "" when there is none or it does not
// open. `local` receives the local key when it could be derived.
std::string openStoredSecret(const config::Config& cfg, const std::string& email,
                             std::string_view master, std::string_view salt, LocalKey& local) {
  if (!cfg.Secrets) return {};
  auto it = cfg.Secrets->find(email);
  if (it == cfg.Secrets->end()) return {};
  // Derived from the master password with an empty secret and the service's salt, so a later login
  // can rebuild it without knowing the secret key.
  Result<crypto::Key32> k = crypto::deriveKey(master, "", salt, kLocalIterations);
  if (!k) return {};
  // Kept in `local` before the stored copy is parsed or opened, so Login still receives the key
  // when opening fails. The temporary result is wiped at once.
  local.key = *k;
  crypto::wipe(k->data(), k->size());
  std::optional<json::Value> sealed = json::parseObject(it->second);
  if (!sealed) return {};
  Result<json::Value> opened = crypto::decryptJSON(*local.key, crypto::blobFrom(*sealed));
  if (!opened) return {};
  // An opened copy without an "sk" member gives "", so Login falls back to the typed secret.
  return std::string(json::textOf(*opened, "sk"));
}

}  // namespace

Result<LoginResult> Session::Login(const std::string& server, const std::string& email,
                                   const std::string& master, const std::string& secret) {
  std::lock_guard lock(s_->mu);
  State& s = *s_;

  // The address is checked before anything is sent and before state changes. Once stored, it is
  // the server that s.call below reaches.
  std::string address = normServer(server);
  if (!serverAllowed(address)) return Error::api(0, "server_https");
  std::string mail = text::toLower(text::trimSpace(email));
  s.server = address;
  // The old token is wiped and cleared before prelogin, so prelogin and login go out without the
  // token headers that call adds only for a non-empty token.
  crypto::wipe(s.token.data(), s.token.size());
  s.token.clear();

  json::Value pre = json::Value::object();
  pre.set("email", mail);
  Result<json::Value> prelogin = s.call("POST", "/api/auth/prelogin", &pre);
  if (!prelogin) return prelogin.error();
  std::string salt(json::textOf(*prelogin, "salt"));
  // A missing, fractional or too small "iter" falls below kMinIterations and becomes
  // kFallbackIterations: 50000 gives 600000, while 700000 stays.
  std::int64_t iterations = loginIterations(num(*prelogin, "iter"));

  config::Config cfg = config::loadConfig();
  LocalKey local;
  // A stored secret that opens is used before the typed one. When neither gives a key, the reply
  // asks for "secret" with the prelogin hint, and no new pending login is created.
  std::string sk = openStoredSecret(cfg, mail, master, salt, local);
  if (sk.empty()) sk = crypto::normSecret(secret);
  if (sk.empty()) return LoginResult{"secret", std::string(json::textOf(*prelogin, "hint"))};

  Result<crypto::Derived> derived = crypto::derive(master, sk, salt, iterations);
  if (!derived) return derived.error();

  // Everything afterFactor needs is kept before the login call, because the service may ask for a
  // factor first. Any earlier pending login is replaced and destroyed.
  auto pending = std::make_unique<pendingLogin>();
  pending->key = derived->key;
  pending->server = address;
  pending->email = mail;
  pending->salt = salt;
  pending->master = master;
  pending->sk = std::move(sk);
  pending->localKey = local.key;
  s.pending = std::move(pending);

  json::Value body = json::Value::object();
  body.set("email", mail);
  body.set("auth_hash", derived->proof);
  body.set("kind", "desktop");
  body.set("label", kDeviceLabel);
  // The saved device token is offered only when the saved server and email both match this login.
  if (cfg.Server == address && cfg.Email == mail && !cfg.Token.empty())
    body.set("device_token", cfg.Token);
  Result<json::Value> reply = s.call("POST", "/api/auth/login", &body);
  if (!reply) return reply.error();

  Result<std::string> need = s.afterFactor(*reply);
  if (!need) return need.error();
  return LoginResult{std::move(*need), ""};
}

Result<std::string> Session::Factor(const std::string& code) {
  std::lock_guard lock(s_->mu);
  State& s = *s_;
  // A ticket exists only after afterFactor saw a "need" while a login was pending.
  if (!s.pending || s.pending->ticket.empty()) return Error::api(0, "no_ticket");

  const std::string& ticket = s.pending->ticket;
  // The first character, set by afterFactor, picks the endpoint: 'T' goes to the 2fa path, any
  // other to the device-code path. It is stripped before the ticket is sent.
  std::string_view path = ticket.front() == 'T' ? "/api/auth/2fa" : "/api/auth/device-code";
  json::Value body = json::Value::object();
  body.set("ticket", std::string_view(ticket).substr(1));
  body.set("code", text::trimSpace(code));
  Result<json::Value> reply = s.call("POST", path, &body);
  if (!reply) return reply.error();
  return s.afterFactor(*reply);
}

// A reply with "need" records the ticket and returns the need. Otherwise the pending login becomes
// the session, its secret is sealed into the config, and the vault is pulled.
Result<std::string> Session::State::afterFactor(const json::Value& reply) {
  std::string need(json::textOf(reply, "need"));
  if (!need.empty()) {
    if (pending) {
      std::string_view ticket = json::textOf(reply, "ticket");
      // The stored ticket is a one-letter prefix plus the service's ticket: need "totp" and ticket
      // "abc" give "Tabc".
      pending->ticket.assign(1, need == "totp" ? 'T' : 'D');
      pending->ticket.append(ticket);
    }
    return need;
  }
  if (!pending) return Error::api(0, "no_ticket");

  dropKey();
  key = pending->key;
  // Another account's vault, or the one this login replaces, is never shown under the new key.
  vault.reset();
  email = pending->email;
  token = std::string(json::textOf(reply, "token"));

  config::Config cfg = config::loadConfig();
  LocalKey local;
  // Reuses the key Login derived, or else derives it from the kept master and salt. If derivation
  // fails, the secret copy is not updated, but the login still completes.
  if (pending->localKey) {
    local.key = pending->localKey;
  } else if (auto k = crypto::deriveKey(pending->master, "", pending->salt, kLocalIterations)) {
    local.key = *k;
    crypto::wipe(k->data(), k->size());
  }
  if (local.key) {
    json::Value plain = json::Value::object();
    plain.set("sk", pending->sk);
    if (Result<crypto::blob> sealed = crypto::encryptJSON(*local.key, plain)) {
      // Secrets is created on first use, and this email's entry is overwritten.
      if (!cfg.Secrets) cfg.Secrets.emplace();
      (*cfg.Secrets)[pending->email] = crypto::blobJSON(*sealed);
    }
  }
  config::saveConfig(pending->server, pending->email, token, cfg.Secrets);

  // Destroying the pending login wipes its key, local key, master password and secret key.
  pending.reset();
  lastUse = clock.now();
  // The key and token are already installed when pull runs, so a failed pull returns an error with
  // the session still unlocked.
  if (Status st = pull(); !st) return st.error();
  return std::string();
}

}  // namespace rz::account
