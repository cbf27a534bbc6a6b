/*
 * Short operations on the shared desktop record, each done entirely under targetMu.
 */
#include "desktop/desktop_state.h"

#include <utility>

namespace rz::desktop {

void holdTracking(DesktopState& st, Clock& clock) {
  std::lock_guard lock(st.targetMu);
  st.holdUntil = clock.now() + kHold;
}

Target rememberedTarget(DesktopState& st) {
  std::lock_guard lock(st.targetMu);
  return st.curTarget;
}

StateSnapshot takeForState(DesktopState& st, bool takePick) {
  StateSnapshot snap;
  std::lock_guard lock(st.targetMu);
  snap.target = st.curTarget;
  snap.pick = st.pick;
  if (takePick) st.pick.reset();
  // exchange leaves pendingMsg empty, so a later request gets "" until a new message is left.
  snap.msg = std::exchange(st.pendingMsg, std::string());
  return snap;
}

}  // namespace rz::desktop
