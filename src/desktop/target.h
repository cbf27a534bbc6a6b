// The application window a fill goes to, and how the foreground window is described.
#pragma once

#include <optional>
#include <string>

#include "desktop/desktop_api.h"

namespace rz::desktop {

// One application window. All three empty: no target.
struct Target {
  std::string ID;     // window handle in unsigned decimal; never leaves the process
  std::string App;    // executable file name as the platform reports it, extension kept
  std::string Title;  // window title

  bool empty() const { return ID.empty() && App.empty() && Title.empty(); }
  bool operator==(const Target&) const = default;
};

// The page's own browser window carries this in its title and is never a target.
inline constexpr std::string_view kOwnTitle = "Ravlo Zeveru";

// The foreground window now; nothing when there is none. A window whose process cannot be opened
// or named still comes back, with an empty App.
std::optional<Target> activeWindow(DesktopApi& api);

// The last element of a path, after the last '\' or '/'.
std::string_view fileName(std::string_view path);

}  // namespace rz::desktop
