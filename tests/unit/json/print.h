// Lets GoogleTest show values as JSON text in failure messages.
#pragma once

#include <ostream>

#include "json/json.h"

namespace rz::json {
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << toPlainJSON(v);
}
}  // namespace rz::json
