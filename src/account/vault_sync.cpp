// Vault download (pull), change and upload with a version check (Mutate), and Sync.
#include <utility>

#include "account/service_client.h"
#include "account/session_state.h"
#include "crypto/seal.h"

namespace rz::account {
namespace {

constexpr int kMaxUploads = 4;
constexpr std::string_view kVaultPath = "/api/vault";

Error locked() {
  return Error::api(0, "locked");
}

}  // namespace

json::Value emptyVault() {
  json::Value settings = json::Value::object();
  settings.set("fill", "auto");
  settings.set("noFill", "");
  settings.set("equiv", "");
  settings.set("sites", json::Value::object());
  json::Value doc = json::Value::object();
  doc.set("groups", json::Value::array());
  doc.set("entries", json::Value::array());
  doc.set("trash", json::Value::array());
  doc.set("settings", std::move(settings));
  return doc;
}

Result<std::shared_ptr<json::Value>> Session::State::download() {
  Result<json::Value> reply = call("GET", kVaultPath);
  if (!reply) return reply.error();
  // The version is taken before the blob is looked at: it holds even when opening fails.
  version = num(*reply, "version");
  const json::Value* sealed = reply->find("blob");
  if (!sealed || !sealed->isObject()) return std::make_shared<json::Value>(emptyVault());
  if (!key) return Error::api(0, "decrypt");
  Result<json::Value> opened = crypto::decryptJSON(*key, crypto::blobFrom(*sealed));
  if (!opened) return Error::api(0, "decrypt");
  auto doc = std::make_shared<json::Value>(std::move(*opened));
  const json::Value* entries = doc->find("entries");
  if (!entries || !entries->isArray()) doc->set("entries", json::Value::array());
  return doc;
}

Status Session::State::pull() {
  auto doc = download();
  if (!doc) return doc.error();
  // A new document each time: readers of the previous one keep it intact.
  vault = std::move(*doc);
  return {};
}

Status Session::Mutate(const Change& change) {
  std::lock_guard lock(s_->mu);
  State& s = *s_;
  if (!s.key) return locked();
  auto doc = s.download();
  if (!doc) return doc.error();
  for (int attempt = 1;; ++attempt) {
    // Stored at once and changed in place: nobody can read it before mu is released.
    std::shared_ptr<json::Value> work = std::move(*doc);
    s.vault = work;
    if (Status st = change(*work); !st) return st;
    Result<crypto::blob> sealed = crypto::encryptJSON(*s.key, *work);
    if (!sealed) return sealed.error();

    const json::Value* entries = work->find("entries");
    json::Value body = json::Value::object();
    body.set("blob", crypto::blobValue(*sealed));
    body.set("entry_count",
             json::Value::number(static_cast<std::int64_t>(entries ? entries->size() : 0)));
    body.set("version", json::Value::number(s.version));
    Result<json::Value> reply = s.call("PUT", kVaultPath, &body);
    if (reply) {
      s.version = num(*reply, "version");
      return {};
    }

    const ApiErr* api = reply.error().apiErr();
    if (!api || api->Status != 409) {
      // Show what the service holds, not the change it refused.
      (void)s.pull();
      return reply.error();
    }
    doc = s.download();
    if (!doc) return doc.error();
    if (attempt == kMaxUploads) {
      s.vault = std::move(*doc);
      return Error::api(0, "conflict");
    }
  }
}

Status Session::Sync() {
  std::lock_guard lock(s_->mu);
  if (!s_->key) return locked();
  return s_->pull();
}

}  // namespace rz::account
