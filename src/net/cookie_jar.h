// An in-memory cookie store following RFC 6265 (sections 5.1 to 5.4), for the backend whose
// system library does not keep cookies by those rules. The public suffix list is not used.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rz::net::detail {

// Where a request goes, as far as cookies care.
struct CookieSite {
  bool secure = false;  // https
  std::string host;     // lower case, IPv6 without brackets
  std::string path;     // the address's path, without query; "/" when empty
};

// A cookie-date (RFC 6265 section 5.1.1) as seconds since 1970, or nothing when it does not parse.
std::optional<std::int64_t> parseCookieDate(std::string_view text);

class CookieJar {
 public:
  // Takes one Set-Cookie value received from `from`; `now` is seconds since 1970.
  void store(const CookieSite& from, std::string_view setCookie, std::int64_t now);

  // The Cookie header value for a request to `to`, or "" when no cookie applies.
  std::string header(const CookieSite& to, std::int64_t now);

 private:
  struct Cookie {
    std::string name, value, domain, path;
    std::optional<std::int64_t> expires;  // none: lives as long as the jar
    bool hostOnly = true;
    bool secure = false;
    std::uint64_t created = 0;
  };

  void dropExpired(std::int64_t now);

  std::mutex mu_;
  std::vector<Cookie> cookies_;
  std::uint64_t nextCreated_ = 0;
};

}  // namespace rz::net::detail
