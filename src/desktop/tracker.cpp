/*
 * Chooses the window the next fill goes to. trackTargets repeats trackOnce, which stores the
 * foreground window in the shared state under targetMu unless it is the page itself, has no
 * executable name or falls inside the hold time. currentTarget prefers the live window and falls
 * back to that stored one.
 */
#include "desktop/tracker.h"

#include <mutex>

namespace rz::desktop {
namespace {

bool isOwnPage(const Target& t) {
  return t.Title.find(kOwnTitle) != std::string::npos;
}

}  // namespace

Target currentTarget(DesktopApi& api, DesktopState& st) {
  if (auto t = activeWindow(api); t && !isOwnPage(*t)) return std::move(*t);
  return rememberedTarget(st);
}

void trackOnce(DesktopContext& ctx) {
  if (auto t = activeWindow(ctx.api); t && !isOwnPage(*t) && !t->App.empty()) {
    std::lock_guard lock(ctx.state.targetMu);
    // Until holdUntil has passed, the stored target stays as it is even though focus moved.
    if (ctx.clock.now() > ctx.state.holdUntil) ctx.state.curTarget = std::move(*t);
  }
  ctx.session.lockIfIdle();
}

void trackTargets(DesktopContext& ctx, const std::atomic<bool>* stop) {
  for (;;) {
    trackOnce(ctx);
    if (stop && stop->load()) return;
    ctx.clock.sleep(kTrackPeriod);
  }
}

}  // namespace rz::desktop
