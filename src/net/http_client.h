// An HTTP(S) client with a hard time limit per exchange, a body size cap and an in-memory cookie
// store. Backends: libcurl (Linux), WinHTTP (Windows).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace rz::net {

// The account service's client: each exchange bounded by 25 s, bodies cut at 64 MiB.
inline constexpr std::chrono::milliseconds kServiceExchangeLimit{25000};
inline constexpr std::size_t kServiceMaxBody = std::size_t{64} * 1024 * 1024;

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", ...; empty means GET
  std::string url;     // absolute http:// or https:// address
  // Sent exactly as given, in this order, one value each. The client adds only what the
  // protocol needs (Host, Content-Length, Connection), Accept-Encoding where it decodes gzip
  // itself, and the Cookie header of its store.
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent whenever present, even empty or with GET; POST, PUT and PATCH without one send an
  // empty body.
  std::optional<std::string> body;
};

// A reply whose status line and headers arrived. The body may be cut short: at the size cap, by
// the time limit, or by a read failure part-way; what was read is kept.
struct HttpResponse {
  int status = 0;
  std::string body;
};

struct HttpFailure {
  enum Kind {
    BadUrl,   // the address could not be parsed or uses another scheme: nothing was sent
    NoReply,  // no status and headers arrived: lookup, connection, TLS, time limit, bad header
  };
  Kind kind;
  std::string text;  // the client's own wording
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// Follows up to 10 redirects (a POST becomes a GET on 301, 302 and 303; Authorization and Cookie
// headers are not carried to another origin), checks certificates against the system's store,
// and uses the system's or the environment's proxy except for loopback hosts. Cookies live in
// memory for the life of the client.
class HttpClient {
 public:
  // perExchange bounds each send, from the start of the request to the end of the body.
  HttpClient(std::chrono::milliseconds perExchange, std::size_t maxBody);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Safe to call from several threads at once; they share the cookie store.
  HttpResult send(const HttpRequest& req);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rz::net
