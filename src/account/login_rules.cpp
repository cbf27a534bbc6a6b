/*
 * Stateless rules for a login. normServer tidies the typed address, serverAllowed checks it before
 * the proof is sent, and loginIterations puts a floor under the service's count.
 */
#include "account/login_rules.h"

#include "text/unicode.h"

namespace rz::account {

std::string normServer(std::string_view typed) {
  std::string_view s = text::trimSpace(typed);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.empty()) return std::string(kDefaultServer);
  return std::string(s);
}

bool serverAllowed(std::string_view server) {
  if (server.starts_with("https://")) return true;
  for (std::string_view host : {"http://localhost", "http://127.0.0.1"}) {
    if (!server.starts_with(host)) continue;
    std::string_view rest = server.substr(host.size());
    // A port is digits only: "http://localhost:80@evil.example" names the host evil.example.
    if (rest.starts_with(':')) {
      rest.remove_prefix(1);
      while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    }
    return rest.empty() || rest.front() == '/';
  }
  return false;
}

std::int64_t loginIterations(std::int64_t fromService) {
  return fromService < kMinIterations ? kFallbackIterations : fromService;
}

}  // namespace rz::account
