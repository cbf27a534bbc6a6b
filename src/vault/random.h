// Random bytes for identifiers and generated passwords.
#pragma once

#include <cstdint>
#include <span>

namespace rz::vault {

// Fills `out` from the system's cryptographic source. There is no safe fallback for an
// identifier or a password, so a source that keeps failing ends the process.
void randomFill(std::span<std::uint8_t> out);

}  // namespace rz::vault
