// Tokens at rest: protected with the platform's per-user data protection and stored as base64.
#pragma once

#include <string>
#include <string_view>

namespace rz::config {

// What protects tokens on this platform ("DPAPI" or "key file"), for diagnostics.
const char* protectionName();

// Empty stays empty (unprotected); otherwise base64 of the protected bytes.
std::string protectToken(std::string_view token);
// A text that does not decode or does not open is the token itself.
std::string unprotectToken(std::string_view stored);

}  // namespace rz::config
