/*
 * Decodes HTTP request-targets and query strings. parseTarget cuts off the raw query, accepts
 * origin-form, absolute-form (keeping only host[:port] as authority) or "*", then percent-decodes
 * the path through unescape. Query::parse splits the raw query on "&" and decodes each key and
 * value with "+" read as a space.
 */
#include "web/url.h"

namespace rz::web {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isSchemeChar(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of "scheme:" at the start of s, or 0.
std::size_t schemeLength(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ':') return i == 0 ? 0 : i + 1;
    if (!isSchemeChar(s[i], i == 0)) return 0;
  }
  return 0;
}

}  // namespace

std::optional<std::string> unescape(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both hex digits must lie inside s. For "%41" (size 3), i + 2 = 2 passes; for a trailing
      // "%4" (size 2), i + 2 = 2 fails.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]);
      int lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // The decoded byte can be any value, so "%2F" in a path yields a real "/" in the decoded
      // path.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<Target> parseTarget(std::string_view target) {
  Target t;
  if (target == "*") {
    t.path = "*";
    return t;
  }
  std::string_view rest = target;
  // The query is cut at the first "?" before the form is checked, so a "?" ends the authority or
  // path wherever it appears.
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    t.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    std::size_t n = schemeLength(rest);
    if (n == 0 || rest.substr(n, 2) != "//") return std::nullopt;
    rest.remove_prefix(n + 2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // User info is dropped up to the last "@", so "a@b@h:1" leaves "h:1".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    t.authority = std::string(authority);
  }
  auto path = unescape(rest, false);
  if (!path) return std::nullopt;
  t.path = std::move(*path);
  return t;
}

Query Query::parse(std::string_view rawQuery) {
  Query q;
  while (!rawQuery.empty()) {
    std::size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view{} : rawQuery.substr(amp + 1);
    // A pair containing ";" is skipped whole rather than split further.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    std::size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    auto k = unescape(key, true);
    auto v = unescape(value, true);
    if (!k || !v) continue;
    q.pairs_.emplace_back(std::move(*k), std::move(*v));
  }
  return q;
}

std::string Query::get(std::string_view key) const {
  for (const auto& [k, v] : pairs_) {
    if (k == key) return v;
  }
  return {};
}

bool Query::has(std::string_view key) const {
  for (const auto& p : pairs_) {
    if (p.first == key) return true;
  }
  return false;
}

}  // namespace rz::web
