// The small rules of a login: the service address, the iteration count and the device label.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rz::account {

inline constexpr std::string_view kDefaultServer = "https://coffre.tamberlode.com";

// The service's count is trusted only from this floor up; below it a strong default applies.
inline constexpr std::int64_t kMinIterations = 100000;
inline constexpr std::int64_t kFallbackIterations = 600000;
// Iterations of the local key that seals the stored copy of the secret key.
inline constexpr std::int64_t kLocalIterations = 100000;

#ifdef _WIN32
inline constexpr std::string_view kDeviceLabel = "Ravlo Zeveru Windows";
#else
inline constexpr std::string_view kDeviceLabel = "Ravlo Zeveru Linux";
#endif

// Trimmed of white space, then of every trailing "/"; empty gives kDefaultServer.
std::string normServer(std::string_view typed);

// True for https, and for plain http only to localhost or 127.0.0.1 themselves, so that the
// login proof never travels in clear to another host.
bool serverAllowed(std::string_view server);

std::int64_t loginIterations(std::int64_t fromService);

}  // namespace rz::account
