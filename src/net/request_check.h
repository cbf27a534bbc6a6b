// Checks and helpers shared by the client backends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace rz::net::detail {

// The method to send: the request's own, or "GET" when it is empty.
std::string methodOf(const HttpRequest& req);

// Why the method or a header cannot be sent as given (a line break would let a value forge
// further headers), or nothing when all is well.
std::optional<std::string> requestProblem(const HttpRequest& req);

// ASCII case-insensitive equality, as header names compare.
bool sameName(std::string_view a, std::string_view b);

// Whether a request has a header of this name.
bool hasHeader(const HttpRequest& req, std::string_view name);

// Loopback addresses never go through a proxy: localhost, 127.0.0.0/8 and ::1 (with or
// without brackets).
bool isLoopbackHost(std::string_view host);

}  // namespace rz::net::detail
