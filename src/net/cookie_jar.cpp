/*
 * Parses Set-Cookie values into a vector of cookies guarded by mu_, and builds Cookie request
 * headers from that vector. store() rejects bad headers and then reads the name=value pair and the
 * Expires, Max-Age, Domain, Path and Secure attributes. It checks the domain against the origin
 * and replaces a cookie with the same name, domain and path. When the jar grows past its limit,
 * store() evicts cookies. header() drops expired cookies, then selects the rest by host, path and
 * security, and orders them. Times are whole seconds since 1970, which parseCookieDate produces
 * and callers pass as now.
 */
#include "net/cookie_jar.h"

#include <algorithm>
#include <array>
#include <limits>

namespace rz::net::detail {
namespace {

// Past this count store() first drops expired cookies, then the one with the smallest creation
// number.
constexpr std::size_t kMaxCookies = 3000;       // RFC 6265 asks for at least this many
constexpr std::size_t kMaxNameAndValue = 4096;  // and at least this size each

// ASCII only, so the result does not depend on the C locale.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool sameText(std::string_view a, std::string_view b) {
  return lowered(a) == lowered(b);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Any colon means an IPv6 host, which is stored without brackets; otherwise a host of only digits
// and dots counts as an IPv4 address.
bool isIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

// RFC 6265 section 5.1.3.
bool domainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !isIpAddress(host);
}

// RFC 6265 section 5.1.4.
std::string defaultPath(std::string_view uriPath) {
  // Examples: /a/b/c gives /a/b, /a gives /, and an empty or relative path gives /.
  if (uriPath.empty() || uriPath.front() != '/') return "/";
  std::size_t last = uriPath.rfind('/');
  return last == 0 ? "/" : std::string(uriPath.substr(0, last));
}

// With cookie path /docs, the paths /docs and /docs/x match but /docsx does not; a cookie path
// ending in / matches everything below it.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/';
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so the leap day falls at the end; an era is a 400-year cycle of 146097
  // days. Example 2000-03-01: era 5, yoe 0, doy 0, doe 0, giving 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Tokens are split on tab and these punctuation ranges; digits, letters and ':' stay inside
// tokens.
bool isDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) ||
         (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e);
}

// Reads `least` to `most` digits at the start of s and moves past them; whatever follows them
// must not be a digit.
std::optional<unsigned> leadingNumber(std::string_view& s, std::size_t least, std::size_t most) {
  std::size_t n = 0;
  unsigned value = 0;
  while (n < s.size() && isDigit(s[n])) {
    // A digit beyond `most` rejects the whole token, so 2015 is never read as a two-digit day or
    // hour.
    if (n == most) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(s[n] - '0');
    ++n;
  }
  if (n < least) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

}  // namespace

// Each token fills the first still-empty field it fits, trying time, then day, month and year.
// Example "Wed, 21 Oct 2015 07:28:00 GMT": Wed and GMT fit nothing, 21 becomes the day, Oct month
// 10, 2015 the year (too long for a day), and 07:28:00 the time.
std::optional<std::int64_t> parseCookieDate(std::string_view text) {
  std::optional<unsigned> hour, minute, second, day, month, year;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;

    if (!hour) {
      std::string_view t = token;
      auto h = leadingNumber(t, 1, 2);
      if (h && t.starts_with(':')) {
        t.remove_prefix(1);
        auto m = leadingNumber(t, 1, 2);
        if (m && t.starts_with(':')) {
          t.remove_prefix(1);
          if (auto s = leadingNumber(t, 1, 2)) {
            hour = h;
            minute = m;
            second = s;
            continue;
          }
        }
      }
    }
    if (!day) {
      std::string_view t = token;
      if (auto d = leadingNumber(t, 1, 2)) {
        day = d;
        continue;
      }
    }
    if (!month && token.size() >= 3) {
      static constexpr std::array<std::string_view, 12> kMonths = {
          "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
      // Only the first three letters count, so October and Oct both give 10.
      std::string prefix = lowered(token.substr(0, 3));
      auto it = std::find(kMonths.begin(), kMonths.end(), prefix);
      if (it != kMonths.end()) {
        month = static_cast<unsigned>(it - kMonths.begin()) + 1;
        continue;
      }
    }
    if (!year) {
      std::string_view t = token;
      if (auto y = leadingNumber(t, 2, 4)) year = y;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  std::int64_t y = *year;
  // Two-digit years 70 to 99 mean 1970 to 1999, and 0 to 69 mean 2000 to 2069; three-digit years
  // then fail the 1601 bound.
  if (y >= 70 && y <= 99) y += 1900;
  if (y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  // Rejects dates such as 31 Apr or 29 Feb 2015.
  if (*day > daysInMonth(y, *month)) return std::nullopt;
  return daysFromCivil(y, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

void CookieJar::store(const CookieSite& from, std::string_view setCookie, std::int64_t now) {
  // Control characters other than tab void the whole header (RFC 6265bis).
  if (std::any_of(setCookie.begin(), setCookie.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
      })) {
    return;
  }
  // Everything before the first ';' is the name=value pair; a pair without '=' drops the whole
  // header.
  std::size_t semi = setCookie.find(';');
  std::string_view pair = setCookie.substr(0, semi);
  std::size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return;
  Cookie c;
  c.name = trim(pair.substr(0, eq));
  c.value = trim(pair.substr(eq + 1));
  // An empty name, or a name and value longer than 4096 bytes together, drops the header.
  if (c.name.empty() || c.name.size() + c.value.size() > kMaxNameAndValue) return;

  std::optional<std::int64_t> expiresAttr, maxAgeAttr;
  std::optional<std::string> domainAttr, pathAttr;
  std::string_view rest =
      semi == std::string_view::npos ? std::string_view() : setCookie.substr(semi + 1);
  while (!rest.empty()) {
    std::size_t next = rest.find(';');
    std::string_view av = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    std::size_t aeq = av.find('=');
    std::string_view name = trim(av.substr(0, aeq));
    std::string_view value =
        aeq == std::string_view::npos ? std::string_view() : trim(av.substr(aeq + 1));
    if (sameText(name, "expires")) {
      if (auto when = parseCookieDate(value)) expiresAttr = when;
    } else if (sameText(name, "max-age")) {
      bool negative = value.starts_with('-');
      std::string_view digits = negative ? value.substr(1) : value;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) continue;
      std::int64_t delta = 0;
      for (char d : digits) {
        // Clamped to the int32 maximum, so delta stays bounded however many digits arrive.
        delta = std::min<std::int64_t>(delta * 10 + (d - '0'),
                                       std::numeric_limits<std::int32_t>::max());
      }
      // A zero or negative Max-Age becomes the smallest int64, a time already past, so the cookie
      // deletes any stored twin below.
      maxAgeAttr = negative || delta == 0 ? std::numeric_limits<std::int64_t>::min() : now + delta;
    } else if (sameText(name, "domain")) {
      if (value.empty()) continue;
      // A leading dot is dropped, so .example.com and example.com are treated alike.
      if (value.front() == '.') value.remove_prefix(1);
      domainAttr = lowered(value);
    } else if (sameText(name, "path")) {
      // A path not starting with / falls back to the default path of the request.
      pathAttr = value.starts_with('/') ? std::string(value) : defaultPath(from.path);
    } else if (sameText(name, "secure")) {
      c.secure = true;
    }
  }

  // Max-Age wins over Expires whatever their order in the header; with neither, the cookie has no
  // expiry.
  c.expires = maxAgeAttr ? maxAgeAttr : expiresAttr;
  // A Domain that is empty after stripping, such as a lone dot, leaves the cookie host-only.
  if (domainAttr && !domainAttr->empty()) {
    // A name without a dot would reach every host under a top-level domain.
    if (!domainMatches(from.host, *domainAttr) ||
        (domainAttr->find('.') == std::string::npos && *domainAttr != from.host)) {
      return;
    }
    c.hostOnly = false;
    c.domain = *domainAttr;
  } else {
    c.domain = from.host;
  }
  if (c.secure && !from.secure) return;  // RFC 6265bis: only a secure origin sets those
  c.path = pathAttr ? *pathAttr : defaultPath(from.path);

  std::lock_guard g(mu_);
  // Each stored cookie takes a new number; a replacement then keeps the old number, so its place
  // in header order stays the same.
  c.created = nextCreated_++;
  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) {
    return o.name == c.name && o.domain == c.domain && o.path == c.path;
  });
  if (same != cookies_.end()) {
    c.created = same->created;
    cookies_.erase(same);
  }
  if (c.expires && *c.expires <= now) return;  // how a server deletes a cookie
  cookies_.push_back(std::move(c));
  if (cookies_.size() > kMaxCookies) {
    dropExpired(now);
    if (cookies_.size() > kMaxCookies) {
      cookies_.erase(
          std::min_element(cookies_.begin(), cookies_.end(),
                           [](const Cookie& a, const Cookie& b) { return a.created < b.created; }));
    }
  }
}

std::string CookieJar::header(const CookieSite& to, std::int64_t now) {
  std::lock_guard g(mu_);
  dropExpired(now);
  std::vector<const Cookie*> chosen;
  for (const Cookie& c : cookies_) {
    // Host-only cookies need the exact host; the others also reach subdomains.
    bool hostOk = c.hostOnly ? to.host == c.domain : domainMatches(to.host, c.domain);
    if (hostOk && pathMatches(to.path, c.path) && (!c.secure || to.secure)) chosen.push_back(&c);
  }
  // Longer paths first, then older cookies first (RFC 6265 section 5.4).
  std::sort(chosen.begin(), chosen.end(), [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::string out;
  for (const Cookie* c : chosen) {
    // Example: cookies a=1 and b=2 give "a=1; b=2".
    if (!out.empty()) out += "; ";
    out += c->name + "=" + c->value;
  }
  return out;
}

void CookieJar::dropExpired(std::int64_t now) {
  // An expiry equal to now counts as expired, matching the check in store().
  std::erase_if(cookies_, [now](const Cookie& c) { return c.expires && *c.expires <= now; });
}

}  // namespace rz::net::detail
