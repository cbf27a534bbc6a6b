// The one account session: service address, token, vault key, opened vault and a login waiting
// for its second factor, all under one lock `mu` that every operation takes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "account/transport.h"
#include "base/clock.h"
#include "base/error.h"
#include "crypto/backend.h"
#include "json/value.h"

namespace rz::account {

// A login that passed the password step; its secrets are wiped when it goes.
struct pendingLogin {
  crypto::Key32 key{};
  std::string server;
  std::string email;
  std::string salt;
  std::string master;
  std::string sk;
  std::string ticket;  // "" until a factor is asked; then "T" or "D" and the service's ticket
  // The key that seals the stored copy of the secret key, when Login already derived it to open
  // that copy: the sealing after the last factor reuses it instead of deriving it again.
  std::optional<crypto::Key32> localKey;
  ~pendingLogin();
};

// A vault document, read-only once stored: readers keep it alive after `mu` is released.
using Document = std::shared_ptr<const json::Value>;

// Login entries handed out by Entries(): pointers into `doc`, valid as long as the list lives.
struct EntryList {
  Document doc;
  std::vector<const json::Value*> items;
  bool empty() const { return items.empty(); }
  std::size_t size() const { return items.size(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};

// A change applied to a freshly downloaded document under the session lock. It must not call
// the session. It may run several times in one Mutate.
using Change = std::function<Status(json::Value& doc)>;

struct LoginResult {
  std::string need;
  std::string hint;
};

inline constexpr auto kIdleLimit = std::chrono::minutes(30);

// The document stored when the account has no vault yet.
json::Value emptyVault();

class Session {
 public:
  Session(Transport& transport, Clock& clock);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Start-up only, before other threads exist.
  void setServer(std::string server);

  Result<LoginResult> Login(const std::string& server, const std::string& email,
                            const std::string& master, const std::string& secret);
  Result<std::string> Factor(const std::string& code);

  Status Mutate(const Change& change);
  Status Sync();
  void Lock();
  bool Unlocked();
  EntryList Entries();
  void touch();
  // True when unlocked and more than kIdleLimit has passed since the last use.
  bool idle();
  // The idle rule, one pass: test under the lock, then Lock() when idle.
  void lockIfIdle();

  // For the state of tests and diagnostics.
  std::string server();
  std::string email();
  std::string token();
  std::int64_t version();
  Document vault();
  bool hasPending();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace rz::account
