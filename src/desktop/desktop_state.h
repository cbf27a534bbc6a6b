// The record shared by the tracker, the fill flow, the start commands and the state endpoint.
// Every field is read and written with targetMu held, and only briefly: never across a desktop
// call, the session or typing.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "desktop/target.h"

namespace rz::desktop {

// How long the tracker leaves curTarget alone after the page was opened for the user.
inline constexpr auto kHold = std::chrono::seconds(5);

struct DesktopState {
  std::mutex targetMu;
  Target curTarget;
  std::optional<Target> pick;
  Clock::time_point holdUntil{};  // the zero instant: earlier than any the process sees
  std::string pendingMsg;
};

// Starts (or extends) the hold: holdUntil = now + 5 s.
void holdTracking(DesktopState& st, Clock& clock);

// A copy of curTarget.
Target rememberedTarget(DesktopState& st);

// What the state endpoint reports, read within one hold of targetMu so that a pick or a message
// is handed out by exactly one request.
struct StateSnapshot {
  Target target;               // curTarget
  std::optional<Target> pick;  // the pick pending at this request, also when it was cleared now
  std::string msg;             // the pending message, now taken
};
StateSnapshot takeForState(DesktopState& st, bool takePick);

}  // namespace rz::desktop
