// In-process stand-ins for the account service, the clock and the configuration folder.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/session.h"
#include "crypto/seal.h"
#include "json/json.h"
#include "support/scoped_env.h"

namespace rz::account::testing {

inline net::HttpResult reply(int status, std::string body) {
  return net::HttpResponse{status, std::move(body)};
}
inline net::HttpResult noReply() {
  return net::HttpFailure{net::HttpFailure::NoReply, "refused"};
}

inline std::optional<std::string_view> headerOf(const net::HttpRequest& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return std::nullopt;
}

// The request body as a JSON object (empty object when there is none).
inline json::Value bodyOf(const net::HttpRequest& r) {
  if (!r.body) return json::Value::object();
  return json::parseObject(*r.body).value_or(json::Value::object());
}

// Records every request and plays the replies queued in `replies`, in order.
class ScriptedTransport : public Transport {
 public:
  std::vector<net::HttpRequest> sent;
  std::deque<net::HttpResult> replies;
  net::HttpResult send(const net::HttpRequest& req) override {
    sent.push_back(req);
    if (replies.empty()) return net::HttpFailure{net::HttpFailure::NoReply, "nothing scripted"};
    net::HttpResult r = std::move(replies.front());
    replies.pop_front();
    return r;
  }
};

// A small account service: prelogin, login and factors, and one vault with a version check.
// A reply queued with `next` for "METHOD /path" is played instead of the default behaviour.
class FakeService : public Transport {
 public:
  using Responder = std::function<net::HttpResult(const net::HttpRequest&)>;

  std::string salt = "c2VsLWR1LWNvbXB0ZQ==";
  std::optional<std::int64_t> iter = 100000;
  std::string hint = "Indice : la boîte bleue";
  std::string token = "jeton-A1";
  std::string need;  // when set, the login asks for this factor with `ticket`
  std::string ticket;
  std::optional<crypto::blob> vault;  // the stored sealed vault, when there is one
  std::int64_t version = 7;

  std::vector<net::HttpRequest> sent;
  std::map<std::string, std::deque<Responder>> scripted;

  void next(const std::string& methodPath, Responder r) {
    scripted[methodPath].push_back(std::move(r));
  }
  void next(const std::string& methodPath, net::HttpResult r) {
    next(methodPath, [r](const net::HttpRequest&) { return r; });
  }

  static std::string pathOf(const net::HttpRequest& r) {
    auto at = r.url.find("/api/");
    return at == std::string::npos ? r.url : r.url.substr(at);
  }
  std::vector<const net::HttpRequest*> requestsTo(std::string_view method,
                                                  std::string_view path) const {
    std::vector<const net::HttpRequest*> out;
    for (const auto& r : sent)
      if (r.method == method && pathOf(r) == path) out.push_back(&r);
    return out;
  }
  std::size_t count(std::string_view method, std::string_view path) const {
    return requestsTo(method, path).size();
  }

  net::HttpResult send(const net::HttpRequest& req) override {
    sent.push_back(req);
    std::string key = req.method + " " + pathOf(req);
    if (auto it = scripted.find(key); it != scripted.end() && !it->second.empty()) {
      Responder r = std::move(it->second.front());
      it->second.pop_front();
      return r(req);
    }
    return serve(req);
  }

  // The default behaviour, for scripts that let one request through.
  net::HttpResult serve(const net::HttpRequest& req) { return answer(req, pathOf(req)); }

  // Stores a vault document as the service's current vault, a new version.
  void store(const crypto::Key32& key, const json::Value& doc) {
    vault = crypto::encryptJSON(key, doc).value();
    ++version;
  }
  json::Value open(const crypto::Key32& key) const {
    return crypto::decryptJSON(key, *vault).value();
  }

 private:
  net::HttpResult answer(const net::HttpRequest& req, const std::string& path) {
    json::Value out = json::Value::object();
    if (path == "/api/auth/prelogin") {
      out.set("salt", salt);
      if (iter) out.set("iter", json::Value::number(*iter));
      out.set("hint", hint);
    } else if (path == "/api/auth/login" && !need.empty()) {
      out.set("need", need);
      out.set("ticket", ticket);
    } else if (path.starts_with("/api/auth/")) {
      out.set("token", token);
    } else if (path == "/api/vault" && req.method == "GET") {
      out.set("version", json::Value::number(version));
      if (vault) out.set("blob", crypto::blobValue(*vault));
    } else if (path == "/api/vault" && req.method == "PUT") {
      json::Value body = bodyOf(req);
      const json::Value* sentVersion = body.find("version");
      if (!sentVersion || sentVersion->text() != std::to_string(version))
        return reply(409, R"({"error":"conflict_version"})");
      vault = crypto::blobFrom(*body.find("blob"));
      out.set("version", json::Value::number(++version));
    } else {
      return reply(404, R"({"error":"not_found"})");
    }
    return reply(200, json::toJSON(out));
  }
};

class FakeClock : public Clock {
 public:
  time_point t{std::chrono::hours(1000)};
  time_point now() override { return t; }
  void sleep(duration d) override { t += d; }
};

// Points the configuration and state folders at a scratch folder for the test's life.
class ConfigSandbox {
 public:
  rz::testing::TempDir tmp;
#ifdef _WIN32
  rz::testing::ScopedEnv appData{"AppData", (tmp.path() / "roaming").string()};
  rz::testing::ScopedEnv profile{"USERPROFILE", (tmp.path() / "home").string()};
  std::filesystem::path dir() const {
    return tmp.path() / "roaming" / "Ravlo";
  }
#else
  rz::testing::ScopedEnv xdgConfig{"XDG_CONFIG_HOME", (tmp.path() / "cfg").string()};
  rz::testing::ScopedEnv xdgState{"XDG_STATE_HOME", (tmp.path() / "state").string()};
  rz::testing::ScopedEnv home{"HOME", (tmp.path() / "home").string()};
  std::filesystem::path dir() const {
    return tmp.path() / "cfg" / "Ravlo";
  }
#endif
};

}  // namespace rz::account::testing
