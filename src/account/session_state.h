// The fields of Session behind its lock, and the steps that run with the lock held.
// Private to src/account.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "account/session.h"

namespace rz::account {

struct Session::State {
  State(Transport& t, Clock& c) : transport(t), clock(c) {}
  ~State();

  Transport& transport;
  Clock& clock;

  std::mutex mu;
  std::string server;
  std::string email;
  std::string token;
  std::optional<crypto::Key32> key;
  Document vault;
  std::int64_t version = 0;
  Clock::time_point lastUse{};
  std::unique_ptr<pendingLogin> pending;

  // Everything below runs with mu held.
  Result<json::Value> call(std::string_view method, std::string_view path,
                           const json::Value* body = nullptr);
  // Downloads and opens the vault; sets version. Gives the new document, not yet stored.
  Result<std::shared_ptr<json::Value>> download();
  Status pull();
  Result<std::string> afterFactor(const json::Value& reply);
  void dropKey();
};

}  // namespace rz::account
