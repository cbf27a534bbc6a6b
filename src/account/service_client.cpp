/*
 * Builds one JSON request to the service, sends it through a Transport, and turns the reply into
 * members or an Error. The token goes in two headers when non-empty, and a body is serialised only
 * when given. A reply that is not a JSON object reads as an empty object, so a failing status
 * still yields "http_<status>".
 */
#include "account/service_client.h"

#include <limits>
#include <string>

#include "json/json.h"

namespace rz::account {
namespace {

constexpr std::string_view kJSON = "application/json";

json::Value decodeReply(std::string_view body) {
  // The client already caps bodies; a transport that does not must not make us read more.
  if (body.size() > net::kServiceMaxBody) body = body.substr(0, net::kServiceMaxBody);
  std::optional<json::Value> v = json::parseObject(body);
  return v ? std::move(*v) : json::Value::object();
}

}  // namespace

Result<json::Value> call(Transport& transport, std::string_view server, std::string_view token,
                         std::string_view method, std::string_view path, const json::Value* body) {
  net::HttpRequest req;
  req.method = std::string(method);
  req.url.reserve(server.size() + path.size());
  req.url.append(server).append(path);
  req.headers = {{"Content-Type", std::string(kJSON)},
                 {"Accept", std::string(kJSON)},
                 {"User-Agent", std::string(kUserAgent)}};
  if (!token.empty()) {
    req.headers.emplace_back("Authorization", "Bearer " + std::string(token));
    req.headers.emplace_back("X-Vop-Token", std::string(token));
  }
  if (body) req.body = json::toJSON(*body);

  auto sent = transport.send(req);
  if (const auto* failure = std::get_if<net::HttpFailure>(&sent)) {
    if (failure->kind == net::HttpFailure::BadUrl) return Error(failure->text);
    return Error::api(0, "offline");
  }
  const auto& reply = std::get<net::HttpResponse>(sent);
  json::Value members = decodeReply(reply.body);
  if (reply.status >= 200 && reply.status <= 299) return members;

  std::string code(json::textOf(members, "error"));
  if (code.empty()) code = "http_" + std::to_string(reply.status);
  // The error keeps the whole reply object, so callers can read members beyond the code.
  return Error(ApiErr{reply.status, std::move(code),
                      std::make_shared<const json::Value>(std::move(members))});
}

std::int64_t num(const json::Value& obj, std::string_view name) {
  const json::Value* v = obj.find(name);
  if (!v || !v->isNumber()) return 0;
  std::string_view lit = v->text();
  bool negative = !lit.empty() && lit.front() == '-';
  if (negative) lit.remove_prefix(1);
  if (lit.empty()) return 0;
  // Magnitudes are gathered in unsigned arithmetic so that -2^63 is reachable and nothing wraps.
  constexpr std::uint64_t kMaxPos = std::numeric_limits<std::int64_t>::max();
  // A negative literal may reach one more than INT64_MAX. "-9223372036854775808" gathers 2^63 and
  // returns INT64_MIN, while "99999999999999999999" saturates at INT64_MAX.
  const std::uint64_t limit = negative ? kMaxPos + 1 : kMaxPos;
  std::uint64_t mag = 0;
  bool saturated = false;
  for (char c : lit) {
    if (c < '0' || c > '9') return 0;  // a fraction or an exponent
    // After saturation the remaining characters are still checked, so an oversized integer
    // followed by a fraction still reads as 0.
    if (saturated) continue;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests whether mag*10+d would exceed limit without overflowing. With limit 2^63-1, d 8 and
    // mag 922337203685477580, (limit-8)/10 is 922337203685477579, so the value saturates.
    if (mag > (limit - d) / 10) {
      saturated = true;
      mag = limit;
    } else {
      mag = mag * 10 + d;
    }
  }
  if (!negative) return static_cast<std::int64_t>(mag);
  if (mag == kMaxPos + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(mag);
}

HttpTransport::HttpTransport() : client_(net::kServiceExchangeLimit, net::kServiceMaxBody) {}

std::variant<net::HttpResponse, net::HttpFailure> HttpTransport::send(const net::HttpRequest& req) {
  return client_.send(req);
}

}  // namespace rz::account
