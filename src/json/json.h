// Reading and writing JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace rz::json {

// Nesting deeper than this fails to parse instead of exhausting memory or stack.
inline constexpr int kMaxDepth = 10000;

// Decodes the first JSON value of `text`; whatever follows it is ignored. Leading white space
// is skipped. Invalid UTF-8 inside strings and lone surrogate escapes become U+FFFD. Duplicate
// object members: the last one wins. Returns nothing when the first value is malformed,
// incomplete or nested deeper than kMaxDepth. `consumed`, when given, receives the offset just
// past the value.
std::optional<Value> parse(std::string_view text, std::size_t* consumed = nullptr);

// Like parse, but only an object is accepted; anything else (null included) yields nothing.
std::optional<Value> parseObject(std::string_view text);

struct WriteOptions {
  // <, > and & as \u003c, \u003e, \u0026 inside strings.
  bool htmlEscape = true;
  // Indented by one space per level, "name": value, each member and element on its own line,
  // no prefix and no trailing newline. Empty arrays and objects stay [] and {}.
  bool indent = false;
};

// Appends the JSON text of `v` to `out`. Object members come out in ascending byte order of
// their names. Control characters are escaped (\b \f \n \r \t short forms, others \u00XX),
// as are U+2028 and U+2029; invalid UTF-8 is written as \ufffd.
void write(const Value& v, std::string& out, WriteOptions opt = {});

// Compact text with the HTML escapes: local API replies and account service requests.
std::string toJSON(const Value& v);
// Compact text without the HTML escapes: the plain text that gets sealed.
std::string toPlainJSON(const Value& v);
// Indented text with the HTML escapes: zeveru.json.
std::string toIndentedJSON(const Value& v);

}  // namespace rz::json
