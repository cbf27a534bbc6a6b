// One server for the whole test program, started on first use with the routes of the product
// ("/", "/icon.png") plus small handlers that report what they received.
#pragma once

#include <string>

namespace rz::webtest {

// 64 hexadecimal digits, installed as apiToken.
inline const std::string kToken =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Starts the server if needed and returns its port (also installed as apiPort).
int testPort();

// "127.0.0.1:<port>".
std::string testHost();

// Routes besides the product's:
//   /api/echo    guarded; replies writeJSON {"seen": the request map}
//   /api/locked  guarded; errOut of ApiErr{0, "locked"}
//   /api/http429 guarded; errOut of ApiErr{429, "http_429"}
//   /api/text    guarded; errOut of a plain error "a<b & c>d"
//   /info        method, target, path, query, host and the first X-Test, one a line
//   /noread      "ok" without reading the body
//   /body10      the body read through a limit of 10 bytes, or "none"

}  // namespace rz::webtest
