// Following the application the user works in: the target of the next fill.
#pragma once

#include <atomic>
#include <chrono>

#include "desktop/context.h"
#include "desktop/target.h"

namespace rz::desktop {

inline constexpr auto kTrackPeriod = std::chrono::milliseconds(800);

// The window a fill should go to: the foreground window unless there is none or it is the page
// itself, in which case the remembered curTarget.
Target currentTarget(DesktopApi& api, DesktopState& st);

// One pass of the tracker: sample the foreground window, remember it unless held, then apply the
// session's idle rule (with targetMu released).
void trackOnce(DesktopContext& ctx);

// The tracker: a pass at once, then one 800 ms after the end of each pass. Never returns unless
// `stop` is given and found set after a pass.
void trackTargets(DesktopContext& ctx, const std::atomic<bool>* stop = nullptr);

}  // namespace rz::desktop
