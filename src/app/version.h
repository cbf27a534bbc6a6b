// What this build calls itself.
#pragma once

#include <string_view>

namespace rz::app {

inline constexpr std::string_view appVersion = "0.1.0";
inline constexpr std::string_view buildStamp = "14/11/2026 21:15";
// Separators: a space, U+00B7 MIDDLE DOT and a space.
inline constexpr std::string_view versionLine =
    "Ravlo Zeveru by Tamberlode \xC2\xB7 v0.1.0 \xC2\xB7 14/11/2026 21:15";

#ifdef _WIN32
inline constexpr std::string_view osName = "windows";
#else
inline constexpr std::string_view osName = "linux";
#endif

}  // namespace rz::app
