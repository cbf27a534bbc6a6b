// Authenticator codes (RFC 6238: HMAC-SHA-1, 30-second steps, 6 digits) and base32 secrets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rz::devservice {

std::string base32Encode(std::string_view bytes);
std::optional<std::string> base32Decode(std::string_view text);

// The code of the step that holds `unixSeconds`.
std::string totpCode(std::string_view key, std::int64_t unixSeconds);
// Accepts the codes of the current step and of one step either side (clock drift).
bool totpAccepts(std::string_view key, std::string_view code, std::int64_t unixSeconds);

}  // namespace rz::devservice
