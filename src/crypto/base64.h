// Base64, RFC 4648 section 4: standard alphabet with "=" padding.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace rz::crypto {

std::string base64Encode(std::string_view bytes);
// Replaces the bytes in `buf` by their base64 text, in the same storage when its capacity
// allows: a large sealed vault is then never held twice.
void base64EncodeInPlace(std::string& buf);
// Strict decoding (padding required, no stray characters); line feeds and carriage returns
// are skipped only when skipNewlines is set.
Result<std::string> base64Decode(std::string_view text, bool skipNewlines = false);

}  // namespace rz::crypto
