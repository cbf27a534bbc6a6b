// Address helpers shared by the client backends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rz::net::detail {

// Why the address lacks the shape "scheme://host..." that both backends require (their parsers
// would take "http:///x" as host "x"), or nothing.
std::optional<std::string> urlShapeProblem(std::string_view url);

// The absolute address that `ref` (a Location value, absolute or relative) names when seen from
// the absolute address `base`, by RFC 3986 section 5.2; the fragment is dropped. Nothing when
// base has no scheme.
std::optional<std::string> resolveReference(std::string_view base, std::string_view ref);

}  // namespace rz::net::detail
