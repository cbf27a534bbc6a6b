/*
 * Checks requests and host names for the HTTP client backends. requestProblem refuses, before
 * anything is sent, a method or header name that is not a token and a header value with control
 * characters. methodOf turns an empty method into GET. sameName and hasHeader compare names
 * ignoring ASCII case only. isLoopbackHost picks the hosts that bypass any proxy.
 */
#include "net/request_check.h"

#include <algorithm>
#include <cstddef>

namespace rz::net::detail {
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// RFC 9110 token characters, the only ones allowed in a method or a header name.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// Horizontal tab and visible characters (and bytes from 0x80 on, sent as they are) only.
bool isFieldValue(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

bool isIPv4Loopback(std::string_view host) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    unsigned value = 0;
    // At most three digits per part, so value cannot overflow; a fourth digit is then rejected at
    // the dot check.
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(host[i] - '0');
      ++i;
    }
    if (i == start || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != '.' || parts == 4) return false;
    ++i;
  }
}

}  // namespace

std::string methodOf(const HttpRequest& req) {
  return req.method.empty() ? "GET" : req.method;
}

std::optional<std::string> requestProblem(const HttpRequest& req) {
  if (!isToken(methodOf(req))) return "invalid HTTP method \"" + req.method + "\"";
  for (const auto& [name, value] : req.headers) {
    if (!isToken(name)) return "invalid header name \"" + name + "\"";
    if (!isFieldValue(value)) return "invalid value for header \"" + name + "\"";
  }
  return std::nullopt;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool hasHeader(const HttpRequest& req, std::string_view name) {
  return std::any_of(req.headers.begin(), req.headers.end(),
                     [&](const auto& h) { return sameName(h.first, name); });
}

bool isLoopbackHost(std::string_view host) {
  // Only one trailing dot is dropped: "api.LocalHost." matches, while "mylocalhost" fails because
  // the character before the suffix is not a dot.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  constexpr std::string_view kLocal = "localhost";
  if (host.size() >= kLocal.size() && sameName(host.substr(host.size() - kLocal.size()), kLocal) &&
      (host.size() == kLocal.size() || host[host.size() - kLocal.size() - 1] == '.')) {
    return true;
  }
  if (host == "::1" || host == "[::1]") return true;
  return isIPv4Loopback(host);
}

}  // namespace rz::net::detail
