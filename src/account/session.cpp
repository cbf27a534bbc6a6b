// Session lifecycle: construction, lock, the unlocked and idle tests, and handing out entries.
// Login is in login.cpp, vault download and upload in vault_sync.cpp.
#include "account/session.h"

#include "account/service_client.h"
#include "account/session_state.h"
#include "json/json.h"

namespace rz::account {

namespace {
void wipeText(std::string& s) {
  crypto::wipe(s.data(), s.size());
}
}  // namespace

pendingLogin::~pendingLogin() {
  crypto::wipe(key.data(), key.size());
  if (localKey) crypto::wipe(localKey->data(), localKey->size());
  wipeText(master);
  wipeText(sk);
}

Session::State::~State() {
  dropKey();
  wipeText(token);
}

void Session::State::dropKey() {
  if (key) crypto::wipe(key->data(), key->size());
  key.reset();
}

Result<json::Value> Session::State::call(std::string_view method, std::string_view path,
                                         const json::Value* body) {
  return account::call(transport, server, token, method, path, body);
}

Session::Session(Transport& transport, Clock& clock)
    : s_(std::make_unique<State>(transport, clock)) {}

Session::~Session() = default;

void Session::setServer(std::string server) {
  std::lock_guard lock(s_->mu);
  s_->server = std::move(server);
}

void Session::Lock() {
  std::lock_guard lock(s_->mu);
  s_->dropKey();
  s_->vault.reset();
  s_->pending.reset();
}

bool Session::Unlocked() {
  std::lock_guard lock(s_->mu);
  return s_->key.has_value();
}

EntryList Session::Entries() {
  EntryList list;
  {
    std::lock_guard lock(s_->mu);
    list.doc = s_->vault;
  }
  // The stored document never changes, so it is scanned without the lock.
  if (!list.doc) return list;
  const json::Value* entries = list.doc->find("entries");
  if (!entries || !entries->isArray()) return list;
  for (const json::Value& e : *entries) {
    if (e.isObject() && json::textOf(e, "type") == "login") list.items.push_back(&e);
  }
  return list;
}

void Session::touch() {
  std::lock_guard lock(s_->mu);
  s_->lastUse = s_->clock.now();
}

bool Session::idle() {
  std::lock_guard lock(s_->mu);
  return s_->key.has_value() && s_->clock.now() - s_->lastUse > kIdleLimit;
}

void Session::lockIfIdle() {
  // The test and the lock are two holds of mu: whatever runs between them, the lock happens.
  if (idle()) Lock();
}

std::string Session::server() {
  std::lock_guard lock(s_->mu);
  return s_->server;
}

std::string Session::email() {
  std::lock_guard lock(s_->mu);
  return s_->email;
}

std::string Session::token() {
  std::lock_guard lock(s_->mu);
  return s_->token;
}

std::int64_t Session::version() {
  std::lock_guard lock(s_->mu);
  return s_->version;
}

Document Session::vault() {
  std::lock_guard lock(s_->mu);
  return s_->vault;
}

bool Session::hasPending() {
  std::lock_guard lock(s_->mu);
  return s_->pending != nullptr;
}

}  // namespace rz::account
