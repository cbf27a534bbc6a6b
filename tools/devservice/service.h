// The development account service: the account interface the desktop program speaks, over
// plain HTTP on loopback, plus a control interface that only tests use.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "json/value.h"
#include "store.h"
#include "web/message.h"

namespace rz::devservice {

// A scripted misbehaviour, applied to the next matching requests of the account interface.
struct Fault {
  std::string method;  // empty: any
  std::string path;    // empty: any
  int status = 0;      // non-zero: answer with this status and body instead
  std::string body;
  std::string contentType = "application/json";
  int delayMs = 0;
  int count = 1;       // how many requests it applies to; -1 for all
  bool close = false;  // drop the connection without a reply
  bool bump = false;   // another writer saves the vault first
};

struct NewAccount {
  std::string email, master, secret, hint, factor = "none", saltB64;
  std::int64_t iter = 600000;
  std::optional<json::Value> vault;  // plain document, sealed under the account's key
};

class Service {
 public:
  // `say` prints one line for the developer (e-mailed codes).
  Service(Store& store, bool control, std::function<void(const std::string&)> say);

  void handle(web::ReplyWriter& w, web::Request& req);

  // Creates or replaces an account; returns its authenticator key (base32) when it has one.
  std::string addAccount(const NewAccount& a);

 private:
  struct Ticket {
    std::string email;
    std::string kind;
    std::string code;  // e-mailed code; empty for authenticator codes
  };

  void record(const web::Request& req, const std::string& body, const web::ReplyWriter& w);
  bool applyFault(web::ReplyWriter& w, const web::Request& req);
  void handleApi(web::ReplyWriter& w, const web::Request& req, const json::Value& body);
  void handleControl(web::ReplyWriter& w, const web::Request& req, const json::Value& body);
  json::Value issueToken(Account& acc);

  Store& store_;
  bool control_;
  std::function<void(const std::string&)> say_;

  std::mutex mu_;  // guards the members below (the store has its own lock)
  std::vector<Fault> faults_;
  std::vector<json::Value> requests_;
  std::map<std::string, Ticket> tickets_;
  std::map<std::string, std::string> lastCodes_;
};

}  // namespace rz::devservice
