/*
 * Checks takeForState, which returns the current target together with the pending pick and
 * message. The message goes out to the first caller only, and the pick stays until a call passes
 * true. Eight threads racing on one state must consume each of the two exactly once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "desktop/desktop_state.h"

namespace rz::desktop::testing {
namespace {

const Target kMail{"65552", "mail.exe", "Courrier"};
const Target kNotes{"65568", "notepad.exe", "Bloc-notes"};

// Writes all three fields under targetMu so they are set together.
void setPickAndMessage(DesktopState& st) {
  std::lock_guard lock(st.targetMu);
  st.curTarget = kNotes;
  st.pick = kMail;
  st.pendingMsg = "Frappe impossible : x";
}

TEST(StateTest, PickStaysUntilTakenAndMessageGoesOnce) {
  DesktopState st;
  StateSnapshot empty = takeForState(st, true);
  EXPECT_TRUE(empty.target.empty());
  EXPECT_FALSE(empty.pick);
  EXPECT_EQ(empty.msg, "");

  setPickAndMessage(st);
  StateSnapshot first = takeForState(st, false);
  EXPECT_EQ(first.target, kNotes);
  EXPECT_EQ(first.pick, kMail);
  EXPECT_EQ(first.msg, "Frappe impossible : x");

  // The earlier false call left the pick in place but took the message.
  StateSnapshot second = takeForState(st, true);
  EXPECT_EQ(second.pick, kMail) << "returned by the request that clears it";
  EXPECT_EQ(second.msg, "");

  StateSnapshot third = takeForState(st, true);
  EXPECT_FALSE(third.pick);
  EXPECT_EQ(third.target, kNotes);
}

TEST(StateTest, ConcurrentRequestsConsumePickAndMessageExactlyOnce) {
  for (int round = 0; round < 20; ++round) {
    DesktopState st;
    setPickAndMessage(st);
    std::atomic<int> picks{0}, msgs{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // Spinning on go releases all eight threads together, to make the race likely.
      threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        StateSnapshot s = takeForState(st, true);
        picks += s.pick.has_value();
        msgs += !s.msg.empty();
        EXPECT_EQ(s.target, kNotes);
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    // Twenty rounds; any duplicated or lost consumption fails the test.
    ASSERT_EQ(picks, 1);
    ASSERT_EQ(msgs, 1);
  }
}

}  // namespace
}  // namespace rz::desktop::testing
