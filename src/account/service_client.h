// One JSON exchange with the account service, and the reading of integer reply members.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "account/transport.h"
#include "base/error.h"
#include "json/value.h"
#include "net/http_client.h"

namespace rz::account {

#ifdef _WIN32
inline constexpr std::string_view kUserAgent = "RavloZeveru/0.1.0 (windows)";
#else
inline constexpr std::string_view kUserAgent = "RavloZeveru/0.1.0 (linux)";
#endif

// Sends `body` (when given) to server + path and gives the reply's members on a 2xx status.
// No reply: ApiErr "offline"; another status: ApiErr with the service's "error" code or
// "http_<status>"; an address the client cannot use: a plain Error with the client's text.
// The caller holds the session lock.
Result<json::Value> call(Transport& transport, std::string_view server, std::string_view token,
                         std::string_view method, std::string_view path,
                         const json::Value* body = nullptr);

// An integer member of a reply: a plain integer literal, saturated at the 64-bit limits;
// anything else (fractions and exponents included) reads as 0.
std::int64_t num(const json::Value& obj, std::string_view name);

// The program's transport: one HTTP client with the service's time and size limits.
class HttpTransport final : public Transport {
 public:
  HttpTransport();
  std::variant<net::HttpResponse, net::HttpFailure> send(const net::HttpRequest& req) override;

 private:
  net::HttpClient client_;
};

}  // namespace rz::account
