// Typing a login into the target window: user name, Tab, password and, on request, Enter.
#pragma once

#include <chrono>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "desktop/desktop_api.h"
#include "desktop/target.h"

namespace rz::desktop {

inline constexpr auto kAfterFocus = std::chrono::milliseconds(350);
inline constexpr auto kAfterTab = std::chrono::milliseconds(120);

// Focuses the target (unless its ID and App are both empty) and types. Tab only between a
// non-empty user name and a non-empty password. Stops at the first error, whose text is meant
// for the user.
Status typeCreds(DesktopApi& api, Clock& clock, const Target& target, std::string_view user,
                 std::string_view password, bool enter);

}  // namespace rz::desktop
