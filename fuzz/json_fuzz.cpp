// Whatever the input, parsing must not crash; a value that parses must come back unchanged
// through every writer, and the writers must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"

using rz::json::Value;
using rz::json::WriteOptions;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t consumed = 0;
  const auto v = rz::json::parse(text, &consumed);
  if (!v) return 0;
  check(consumed <= size);

  // The consumed text alone holds the whole value.
  const auto prefix = rz::json::parse(text.substr(0, consumed));
  check(prefix.has_value() && *prefix == *v);

  const WriteOptions modes[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const WriteOptions opt : modes) {
    std::string out;
    rz::json::write(*v, out, opt);
    std::size_t used = 0;
    const auto back = rz::json::parse(out, &used);
    check(back.has_value() && used == out.size() && *back == *v);
    std::string again;
    rz::json::write(*back, again, opt);
    check(again == out);
  }

  Value copy = *v;
  check(copy == *v);
  if (copy.isObject() || copy.isArray()) {
    if (copy.isObject()) {
      copy.set("\xff", Value(true));  // no parsed key holds a bad byte
    } else {
      copy.push(Value());
    }
    check(!(copy == *v));
  }
  return 0;
}
