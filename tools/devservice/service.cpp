/*
 * Answers HTTP requests for the development account service. handle reads and parses the body,
 * sends /__dev/ paths to handleControl when control is enabled, and otherwise records the
 * exchange, lets a scripted Fault answer or disturb it, and passes it to handleApi. Clients go
 * through prelogin, login and, for a second factor, 2fa or device-code, ending with a bearer token
 * for GET and PUT of /api/vault. mu_ guards faults, recorded requests, tickets and codes,
 * store_.mu guards accounts and tokens; where both are held, store_.mu is taken first.
 */
#include "service.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "base/hex.h"
#include "crypto/backend.h"
#include "crypto/base64.h"
#include "crypto/seal.h"
#include "json/json.h"
#include "totp.h"

namespace rz::devservice {
namespace {

// Thrown to make the server drop the connection without a reply.
struct DropConnection : std::runtime_error {
  DropConnection() : std::runtime_error("drop") {}
};

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  (void)crypto::randomBytes({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
  return toHex({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
}

std::string randomDigits(int n) {
  std::string raw(static_cast<size_t>(n), '\0');
  (void)crypto::randomBytes({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
  std::string out;
  for (unsigned char c : raw) out += static_cast<char>('0' + c % 10);
  return out;
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void reply(web::ReplyWriter& w, int status, const json::Value& v) {
  w.setHeader("Content-Type", "application/json");
  w.write(status, json::toJSON(v) + "\n");
}

void fail(web::ReplyWriter& w, int status, std::string_view code) {
  json::Value v = json::Value::object();
  v.set("error", json::Value(code));
  reply(w, status, v);
}

// Compares every byte and ORs the differences, so the time taken does not depend on where the
// strings first differ; only a length mismatch returns early.
bool equalConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

// Reads an integer member from its number text; a missing member, a non-number or text that stoll
// rejects all give dflt.
std::int64_t intOf(const json::Value& obj, std::string_view key, std::int64_t dflt) {
  const json::Value* v = obj.find(key);
  if (!v || !v->isNumber()) return dflt;
  try {
    return std::stoll(std::string(v->text()));
  } catch (...) {
    return dflt;
  }
}

// Returns the text after a case-sensitive "Bearer " prefix, or an empty string when the header is
// missing or uses another scheme.
std::string bearer(const web::Request& req) {
  auto auth = req.header("Authorization");
  if (!auth || auth->substr(0, 7) != "Bearer ") return {};
  return std::string(auth->substr(7));
}

}  // namespace

Service::Service(Store& store, bool control, std::function<void(const std::string&)> say)
    : store_(store), control_(control), say_(std::move(say)) {}

void Service::record(const web::Request& req, const std::string& body, const web::ReplyWriter& w) {
  json::Value r = json::Value::object();
  r.set("method", json::Value(req.method()));
  r.set("target", json::Value(req.target()));
  json::Value headers = json::Value::array();
  for (const auto& h : req.headers()) {
    json::Value pair = json::Value::array();
    pair.push(json::Value(h.name));
    pair.push(json::Value(h.value));
    headers.push(std::move(pair));
  }
  r.set("headers", std::move(headers));
  r.set("body", json::Value(body));
  r.set("status", json::Value::number(static_cast<std::int64_t>(w.status())));
  r.set("reply", json::Value(w.body()));
  std::lock_guard lock(mu_);
  // Keeps the newest 1000 exchanges: the oldest is dropped before another is added.
  if (requests_.size() >= 1000) requests_.erase(requests_.begin());
  requests_.push_back(std::move(r));
}

// Applies only the first fault that matches method and path, an empty field matching anything.
// Returns true when the fault wrote the reply; with status 0 the delay and bump still happen and
// the real handler answers afterwards.
bool Service::applyFault(web::ReplyWriter& w, const web::Request& req) {
  std::optional<Fault> hit;
  {
    std::lock_guard lock(mu_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if ((!it->method.empty() && it->method != req.method()) ||
          (!it->path.empty() && it->path != req.path()))
        continue;
      // A copy, so the sleep and the steps below run after mu_ is released.
      hit = *it;
      // Only positive counts run down: count 2 covers two requests and then the fault is removed,
      // while 0 or -1 keeps it until /__dev/faults/clear.
      if (it->count > 0 && --it->count == 0) faults_.erase(it);
      break;
    }
  }
  if (!hit) return false;
  if (hit->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hit->delayMs));
  if (hit->close) throw DropConnection();
  // Raises the version of the account whose token the request carries, so a PUT that sends the
  // version read earlier gets 409 conflict.
  if (hit->bump) {
    std::lock_guard lock(store_.mu);
    for (auto& [t, email] : store_.tokens) {
      if (t == bearer(req)) {
        store_.accounts[email].version++;
        store_.save();
      }
    }
  }
  if (hit->status == 0) return false;
  w.setHeader("Content-Type", hit->contentType);
  w.write(hit->status, hit->body);
  return true;
}

void Service::handle(web::ReplyWriter& w, web::Request& req) {
  // Reads at most 256 MiB (256 << 20 bytes); a failed read gives an empty body, which, like any
  // body that is not a JSON object, becomes an empty object.
  std::string body = req.readBody(std::uint64_t{256} << 20).value_or(std::string());
  auto parsed = json::parseObject(body);
  const json::Value obj = parsed ? std::move(*parsed) : json::Value::object();
  // Control paths are handled before the Recorder is built, so they never appear in
  // /__dev/requests and faults never touch them.
  const bool isControl = req.path().rfind("/__dev/", 0) == 0;
  if (isControl) {
    if (!control_) return fail(w, 404, "not_found");
    return handleControl(w, req, obj);
  }
  struct Recorder {
    Service& s;
    const web::Request& req;
    const std::string& body;
    const web::ReplyWriter& w;
    ~Recorder() { s.record(req, body, w); }  // also when the connection is dropped
  } rec{*this, req, body, w};
  if (applyFault(w, req)) return;
  handleApi(w, req, obj);
}

// Callers hold store_.mu. The token is 32 random bytes as 64 hex characters, mapped to the e-mail
// for bearer checks and kept on the account so a later login presenting it skips the second
// factor.
json::Value Service::issueToken(Account& acc) {
  std::string token = randomHex(32);
  store_.tokens[token] = acc.email;
  acc.deviceTokens.push_back(token);
  store_.save();
  json::Value v = json::Value::object();
  v.set("token", json::Value(token));
  return v;
}

void Service::handleApi(web::ReplyWriter& w, const web::Request& req, const json::Value& body) {
  const std::string& path = req.path();
  if (path == "/api/auth/prelogin" && req.method() == "POST") {
    std::string email(json::textOf(body, "email"));
    std::lock_guard lock(store_.mu);
    json::Value v = json::Value::object();
    auto it = store_.accounts.find(email);
    w.setHeader("Set-Cookie", "rzdev=" + randomHex(8) + "; Path=/; HttpOnly");
    if (it == store_.accounts.end()) {
      // Unknown addresses look like known ones, so accounts cannot be probed.
      auto fake = crypto::sha256("salt:" + email);
      v.set("salt", json::Value(crypto::base64Encode(
                        std::string(reinterpret_cast<const char*>(fake.data()), 16))));
      v.set("iter", json::Value::number(std::int64_t{600000}));
      v.set("hint", json::Value(""));
    } else {
      v.set("salt", json::Value(it->second.salt));
      v.set("iter", json::Value::number(it->second.iter));
      v.set("hint", json::Value(it->second.hint));
    }
    return reply(w, 200, v);
  }
  if (path == "/api/auth/login" && req.method() == "POST") {
    std::string email(json::textOf(body, "email"));
    std::lock_guard lock(store_.mu);
    auto it = store_.accounts.find(email);
    if (it == store_.accounts.end() ||
        !equalConstantTime(it->second.proof, json::textOf(body, "auth_hash")))
      return fail(w, 401, "bad_credentials");
    Account& acc = it->second;
    std::string device(json::textOf(body, "device_token"));
    bool known = false;
    // An empty device_token never counts as known, even if the list held an empty entry.
    for (const auto& t : acc.deviceTokens) known |= !device.empty() && t == device;
    if (acc.factor == "none" || known) return reply(w, 200, issueToken(acc));
    // Any factor other than none gets a ticket of that kind; only totp and email tickets can pass
    // the 2fa and device-code checks below, so other kinds always end in bad_code.
    Ticket t{acc.email, acc.factor, {}};
    if (acc.factor == "email") {
      t.code = randomDigits(6);
      // The e-mailed code goes only to the developer's output and to lastCodes_, which
      // /__dev/codes reads back.
      say_("code for " + acc.email + ": " + t.code);
    }
    std::string id = randomHex(16);
    {
      std::lock_guard l2(mu_);
      if (!t.code.empty()) lastCodes_[acc.email] = t.code;
      tickets_[id] = t;
    }
    json::Value v = json::Value::object();
    v.set("need", json::Value(acc.factor));
    v.set("ticket", json::Value(id));
    return reply(w, 200, v);
  }
  if ((path == "/api/auth/2fa" || path == "/api/auth/device-code") && req.method() == "POST") {
    std::string id(json::textOf(body, "ticket"));
    std::string code(json::textOf(body, "code"));
    Ticket t;
    {
      std::lock_guard l2(mu_);
      auto it = tickets_.find(id);
      if (it == tickets_.end()) return fail(w, 401, "bad_ticket");
      // The ticket is copied and mu_ released before store_.mu is taken, keeping the lock order
      // used elsewhere.
      t = it->second;
    }
    std::lock_guard lock(store_.mu);
    auto acc = store_.accounts.find(t.email);
    if (acc == store_.accounts.end()) return fail(w, 401, "bad_ticket");
    bool ok = false;
    if (path == "/api/auth/2fa" && t.kind == "totp") {
      auto key = base32Decode(acc->second.totpKey);
      ok = key && totpAccepts(*key, code, unixNow());
    } else if (path == "/api/auth/device-code" && t.kind == "email") {
      ok = !t.code.empty() && equalConstantTime(t.code, code);
    }
    // A wrong code leaves the ticket in place, so the client can try again with the same ticket;
    // only success erases it.
    if (!ok) return fail(w, 401, "bad_code");
    {
      std::lock_guard l2(mu_);
      tickets_.erase(id);
    }
    return reply(w, 200, issueToken(acc->second));
  }
  if (path == "/api/vault" && (req.method() == "GET" || req.method() == "PUT")) {
    std::lock_guard lock(store_.mu);
    auto tok = store_.tokens.find(bearer(req));
    auto xv = req.header("X-Vop-Token");
    // Both the bearer token and the X-Vop-Token header must carry the same issued token.
    if (tok == store_.tokens.end() || !xv || *xv != tok->first) return fail(w, 401, "unauthorized");
    Account& acc = store_.accounts[tok->second];
    json::Value v = json::Value::object();
    if (req.method() == "GET") {
      v.set("version", json::Value::number(acc.version));
      if (!acc.blob.empty()) v.set("blob", json::Value::raw(acc.blob));
      return reply(w, 200, v);
    }
    const json::Value* blob = body.find("blob");
    if (!blob || !blob->isObject() || !blob->find("iv") || !blob->find("ct"))
      return fail(w, 400, "bad_blob");
    // The upload must name the current version: with 3 stored, a PUT saying 3 is stored and
    // returns 4, a PUT saying 2 gets 409; a missing version reads as -1.
    if (intOf(body, "version", -1) != acc.version) return fail(w, 409, "conflict");
    // The blob is rebuilt through blobFrom and blobJSON rather than stored as sent.
    acc.blob = crypto::blobJSON(crypto::blobFrom(*blob));
    acc.entryCount = intOf(body, "entry_count", 0);
    acc.version++;
    // saveVault rewrites only this account's vault file; save then records the new version and
    // entry count.
    store_.saveVault(acc);
    store_.save();
    v.set("version", json::Value::number(acc.version));
    return reply(w, 200, v);
  }
  fail(w, 404, "not_found");
}

std::string Service::addAccount(const NewAccount& a) {
  Account acc;
  acc.email = a.email;
  acc.iter = a.iter;
  acc.hint = a.hint;
  acc.factor = a.factor;
  if (a.saltB64.empty()) {
    std::string raw(16, '\0');
    (void)crypto::randomBytes({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
    acc.salt = crypto::base64Encode(raw);
  } else {
    acc.salt = a.saltB64;
  }
  // The client derives at least 100,000 rounds; mirror its floor so the proof matches.
  std::int64_t rounds = acc.iter < 100000 ? 600000 : acc.iter;
  // With iter 5000 the proof is derived with 600000 rounds while acc.iter keeps 5000, as prelogin
  // reports it; with 200000 both agree.
  auto d = crypto::derive(a.master, a.secret, acc.salt, rounds);
  // If derivation fails nothing is stored and the empty string is returned, as for an account
  // without an authenticator.
  if (!d.ok()) return {};
  acc.proof = d->proof;
  if (acc.factor == "totp") {
    std::string raw(20, '\0');
    (void)crypto::randomBytes({reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()});
    // A 20-byte random authenticator key, stored and returned in base32.
    acc.totpKey = base32Encode(raw);
  }
  if (a.vault) {
    auto sealed = crypto::encryptJSON(d->key, *a.vault);
    // If sealing fails the account is still stored, with no blob and version 0.
    if (sealed.ok()) {
      acc.blob = crypto::blobJSON(*sealed);
      const json::Value* e = a.vault->find("entries");
      acc.entryCount = e && e->isArray() ? static_cast<std::int64_t>(e->size()) : 0;
      acc.version = 1;
    }
  }
  std::lock_guard lock(store_.mu);
  // Ends every session of the replaced account: its bearer tokens are dropped, and the new Account
  // starts with no device tokens.
  for (auto it = store_.tokens.begin(); it != store_.tokens.end();)
    it = it->second == acc.email ? store_.tokens.erase(it) : std::next(it);
  std::string key = acc.totpKey;
  store_.saveVault(acc);
  store_.accounts[acc.email] = std::move(acc);
  store_.save();
  return key;
}

void Service::handleControl(web::ReplyWriter& w, const web::Request& req, const json::Value& body) {
  const std::string& path = req.path();
  json::Value ok = json::Value::object();
  ok.set("ok", json::Value(true));
  if (path == "/__dev/accounts") {
    NewAccount a;
    a.email = std::string(json::textOf(body, "email"));
    a.master = std::string(json::textOf(body, "master"));
    a.secret = std::string(json::textOf(body, "secret"));
    a.hint = std::string(json::textOf(body, "hint"));
    a.saltB64 = std::string(json::textOf(body, "salt"));
    if (auto f = json::textOf(body, "factor"); !f.empty()) a.factor = std::string(f);
    a.iter = intOf(body, "iter", 600000);
    if (const json::Value* v = body.find("vault"); v && v->isObject()) a.vault = *v;
    // The document as text, for numbers that must keep their exact spelling (1.0).
    if (auto text = json::textOf(body, "vaultText"); !text.empty())
      a.vault = json::parseObject(text);
    std::string key = addAccount(a);
    ok.set("totp", json::Value(key));
    return reply(w, 200, ok);
  }
  if (path == "/__dev/faults") {
    Fault f;
    f.method = std::string(json::textOf(body, "method"));
    f.path = std::string(json::textOf(body, "path"));
    f.status = static_cast<int>(intOf(body, "status", 0));
    f.body = std::string(json::textOf(body, "body"));
    if (auto ct = json::textOf(body, "contentType"); !ct.empty()) f.contentType = std::string(ct);
    f.delayMs = static_cast<int>(intOf(body, "delayMs", 0));
    f.count = static_cast<int>(intOf(body, "count", 1));
    f.close = json::isTrue(body, "close");
    f.bump = json::isTrue(body, "bump");
    std::lock_guard lock(mu_);
    faults_.push_back(std::move(f));
    return reply(w, 200, ok);
  }
  if (path == "/__dev/faults/clear") {
    std::lock_guard lock(mu_);
    faults_.clear();
    return reply(w, 200, ok);
  }
  if (path == "/__dev/requests") {
    json::Value list = json::Value::array();
    {
      std::lock_guard lock(mu_);
      for (const auto& r : requests_) list.push(r);
      // The list is copied before clearing, so one call can read and reset the log.
      if (json::isTrue(body, "clear")) requests_.clear();
    }
    json::Value v = json::Value::object();
    v.set("requests", std::move(list));
    return reply(w, 200, v);
  }
  if (path == "/__dev/codes") {
    json::Value v = json::Value::object();
    std::lock_guard lock(mu_);
    for (const auto& [email, code] : lastCodes_) v.set(email, json::Value(code));
    return reply(w, 200, v);
  }
  // Routes that need no account come first; each one below looks up the body's email and answers
  // 404 no_account when it is missing.
  std::string email(json::textOf(body, "email"));
  std::lock_guard lock(store_.mu);
  auto it = store_.accounts.find(email);
  if (it == store_.accounts.end()) return fail(w, 404, "no_account");
  Account& acc = it->second;
  if (path == "/__dev/totp") {
    auto key = base32Decode(acc.totpKey);
    json::Value v = json::Value::object();
    // The current code for the account's key, or empty when the key does not decode, as for an
    // account without an authenticator.
    v.set("code", json::Value(key ? totpCode(*key, unixNow()) : std::string()));
    return reply(w, 200, v);
  }
  if (path == "/__dev/bump") {
    // Only accounts.json changes; the vault file stays as it is.
    acc.version++;
    store_.save();
    return reply(w, 200, ok);
  }
  if (path == "/__dev/vault" || path == "/__dev/open") {
    // Only /__dev/vault with an object blob writes; without one, or for /__dev/open, this route
    // only reads.
    if (const json::Value* b = body.find("blob"); path == "/__dev/vault" && b && b->isObject()) {
      acc.blob = json::toJSON(*b);  // as another client would have stored it
      acc.version++;
      store_.saveVault(acc);
      store_.save();
    }
    json::Value v = json::Value::object();
    v.set("version", json::Value::number(acc.version));
    v.set("entry_count", json::Value::number(acc.entryCount));
    if (!acc.blob.empty()) v.set("blob", json::Value::raw(acc.blob));
    // Decrypts with the master and secret from the body, using the same round floor as addAccount,
    // and returns the document both as JSON and as plain text.
    if (path == "/__dev/open" && !acc.blob.empty()) {
      std::int64_t rounds = acc.iter < 100000 ? 600000 : acc.iter;
      auto d = crypto::derive(json::textOf(body, "master"), json::textOf(body, "secret"), acc.salt,
                              rounds);
      auto parsed = json::parseObject(acc.blob);
      if (!d.ok() || !parsed) return fail(w, 400, "derive");
      auto doc = crypto::decryptJSON(d->key, crypto::blobFrom(*parsed));
      if (!doc.ok()) return fail(w, 400, "decrypt");
      v.set("vault", std::move(doc).value());
      v.set("plain",
            json::Value(json::toPlainJSON(v.find("vault") ? *v.find("vault") : json::Value())));
    }
    return reply(w, 200, v);
  }
  fail(w, 404, "not_found");
}

}  // namespace rz::devservice
