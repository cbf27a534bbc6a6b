// Request-target and query decoding for the local server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rz::web {

// The parts of an HTTP request-target.
struct Target {
  std::string path;       // percent-decoded ("+" stays "+")
  std::string rawQuery;   // after the first "?", undecoded
  std::string authority;  // host[:port] of an absolute URI, without user info; else empty
};

// Splits an origin-form ("/p?q"), absolute-form ("http://host/p?q") or "*" target. Nothing
// when the target has another form or its path holds a malformed escape.
std::optional<Target> parseTarget(std::string_view target);

// Percent-decoding; with plusIsSpace, "+" becomes a space. Nothing on a "%" not followed by
// two hexadecimal digits.
std::optional<std::string> unescape(std::string_view s, bool plusIsSpace);

// A decoded query: keys with their values in order of appearance.
class Query {
 public:
  // Pairs split on "&"; a pair holding ";" or a malformed escape is skipped, as is an empty one.
  // A pair without "=" has the empty value.
  static Query parse(std::string_view rawQuery);

  // The first value of key, or the empty text.
  std::string get(std::string_view key) const;
  bool has(std::string_view key) const;
  std::size_t size() const { return pairs_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace rz::web
