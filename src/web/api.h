// The guard in front of every API route and the helpers that API handlers reply with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "web/message.h"

namespace rz::web {

// Set once before serving starts, then only read, from any thread, without a lock.
extern std::string apiToken;  // 64 lower-case hexadecimal digits
extern int apiPort;           // port of the loopback listener

// Requests to API routes carry at most this much body.
inline constexpr std::uint64_t kMaxApiBody = 1 << 20;

// Equality whose duration does not depend on where the texts first differ. Texts of different
// lengths fail at once.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Whether a presented token is this run's; never while apiToken is unset.
bool tokenMatches(std::string_view presented);

// "127.0.0.1:<apiPort>": the only Host that the guard and the page accept.
std::string expectedHost();

// An API handler receives the decoded request object (empty when the body was not one).
using ApiHandler =
    std::function<void(ReplyWriter& w, const Request& req, const json::Value& reqMap)>;

// Wraps an API handler: the Host, the method POST and the X-Ravlo token must all hold, or the
// reply is 403 "forbidden" and neither the body nor the handler is touched.
Handler guard(ApiHandler h);

// Compact JSON with HTML escapes and a newline; not cacheable.
void writeJSON(ReplyWriter& w, int status, const json::Value& v);
// {"error": Code, "status": Status} for an account service failure, else {"error": text}.
void errOut(ReplyWriter& w, const Error& e);
// Status 403 with the text and a newline, as plain text.
void refuse(ReplyWriter& w, std::string_view text);

}  // namespace rz::web
