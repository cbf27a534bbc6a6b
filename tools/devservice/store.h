// Accounts and vaults of the development service, kept in a data folder across restarts.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rz::devservice {

struct Account {
  std::string email;
  std::string salt;  // base64, as sent to clients
  std::int64_t iter = 600000;
  std::string hint;
  std::string proof;            // the login proof that clients must send
  std::string factor = "none";  // "none", "totp", "email" or any other kind the client cannot do
  std::string totpKey;          // base32
  std::int64_t version = 0;
  std::string blob;  // JSON text of the sealed vault object; empty when there is none
  std::int64_t entryCount = 0;
  std::vector<std::string> deviceTokens;
};

class Store {
 public:
  // Loads `dir`/accounts.json and the vault files when present; an empty dir keeps everything
  // in memory.
  explicit Store(std::string dir);

  std::mutex mu;  // guards everything below; callers hold it
  std::map<std::string, Account> accounts;
  std::map<std::string, std::string> tokens;  // bearer token -> e-mail

  // Writes the accounts and tokens, without vaults (atomically). Callers hold mu.
  void save();
  // Writes or, when it has none, removes the vault of `acc`: each vault has a file of its own,
  // so an upload rewrites only that one. Callers hold mu.
  void saveVault(const Account& acc);

 private:
  std::string vaultPath(const std::string& email) const;
  std::string dir_;
};

}  // namespace rz::devservice
