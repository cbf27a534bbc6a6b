/*
 * Checks how focusWindow brings a target window to the front on the simulated desktop, counting
 * the calls it makes and the pauses it asks of the fake clock. Each attempt makes one request,
 * then checks the foreground up to eight times and pauses 50 ms after each miss. The second
 * attempt attaches to the foreground thread's input, and the third taps Alt first. After three
 * failed attempts, twenty-four pauses in all, it gives up. A target already in front, or a handle
 * that cannot be parsed, makes no request at all.
 */
#include "desktop/focus.h"

#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace rz::desktop::testing {
namespace {

using ms = std::chrono::milliseconds;

// Holds two windows on the fixture's simulator: the target and another one that SetUp puts in
// front, so focusing has work to do unless a test changes the foreground.
class FocusTest : public DeskTest {
 protected:
  Hwnd mine = addApp("Connexion", "client.exe");
  Hwnd front = addApp("Navigateur", "browser.exe");
  Target target = targetOf(mine, "client.exe", "Connexion");
  void SetUp() override { sim.setForeground(front); }

  // Each pause the code under test asks for is one entry in the fake clock's list.
  std::size_t pauses() { return clock.sleeps().size(); }
  // Names of the calls from the first one called `from` onwards.
  std::vector<std::string> callsFrom(const std::string& from) {
    std::vector<std::string> out;
    for (const SimCall& c : sim.calls()) {
      // Once the first match is stored, out is non-empty, so every later call is kept whatever its
      // name.
      if (c.name == from || !out.empty()) out.push_back(c.name);
    }
    return out;
  }
};

TEST_F(FocusTest, AlreadyInFrontMakesNoRequest) {
  sim.setForeground(mine);
  ASSERT_TRUE(focusWindow(sim, clock, target));
  EXPECT_EQ(sim.count("SetForegroundWindow"), 0u);
  EXPECT_EQ(pauses(), 0u);
}

TEST_F(FocusTest, FirstAttemptJudgedByForegroundChecks) {
  // The request shows only on the third check: two misses, two pauses.
  sim.setFocusLag(2);
  ASSERT_TRUE(focusWindow(sim, clock, target));
  EXPECT_EQ(sim.foreground(), mine);
  EXPECT_EQ(clock.sleeps(), std::vector<ms>(2, ms(50)));
  EXPECT_EQ(sim.count("SetForegroundWindow"), 1u);
  // No AttachThreadInput shows that the first attempt succeeded without moving on to the second.
  EXPECT_EQ(sim.count("AttachThreadInput"), 0u);
}

TEST_F(FocusTest, MinimisedWindowIsRestoredFirst) {
  // Uses its own simulator so the window can be created minimised; the fixture's clock is shared
  // but not checked here.
  SimDesktop d;
  Hwnd w = d.addWindow({"Connexion", "C:\\client.exe", true, /*iconic=*/true});
  ASSERT_TRUE(focusWindow(d, clock, targetOf(w, "client.exe", "Connexion")));
  EXPECT_FALSE(d.iconic(w));
  EXPECT_EQ(d.foreground(), w);
  std::vector<std::string> order;
  for (const SimCall& c : d.calls()) {
    if (c.name == "ShowWindow") {
      // Each ShowWindow call must carry the show command 9.
      EXPECT_EQ(c.b, 9u);
    }
    if (c.name == "ShowWindow" || c.name == "SetForegroundWindow") order.push_back(c.name);
  }
  // The restore precedes the only focus request.
  EXPECT_EQ(order, (std::vector<std::string>{"ShowWindow", "SetForegroundWindow"}));
}

TEST_F(FocusTest, SecondAttemptAttachesToTheForegroundThreadOnOneThread) {
  // The simulator grants focus only while attached to the foreground thread, so the first attempt
  // runs all eight checks.
  sim.setFocusPolicy(FocusPolicy::WhenAttached);
  ASSERT_TRUE(focusWindow(sim, clock, target));
  EXPECT_EQ(sim.foreground(), mine);
  // The first attempt's eight misses, then success at the first check of the second.
  EXPECT_EQ(pauses(), 8u);

  // own is the simulator's id for the test thread; frontThread owns the window in front.
  const std::uint32_t own = sim.threadIdOf(std::this_thread::get_id());
  const std::uint32_t frontThread = sim.threadOf(front);
  std::vector<SimCall> second;
  bool started = false;
  for (const SimCall& c : sim.calls()) {
    // Collection starts at the first thread lookup, which the exact list below shows belongs to
    // the second attempt.
    started |= c.name == "GetWindowThreadProcessId";
    if (started) second.push_back(c);
  }
  std::vector<std::string> names;
  for (const SimCall& c : second) {
    names.push_back(c.name);
    // Every call of the second attempt runs on the thread that called focusWindow.
    EXPECT_EQ(c.thread, own) << c.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GetWindowThreadProcessId", "GetCurrentThreadId",
                                             "AttachThreadInput", "BringWindowToTop",
                                             "SetForegroundWindow", "AttachThreadInput",
                                             "GetForegroundWindow"}));
  EXPECT_EQ(second[0].b, 0u) << "no place for a process id";
  // Attached with 1 before the request and detached with 0 before the check, both times from own
  // to the front window's thread.
  EXPECT_EQ(second[2].a, own);
  EXPECT_EQ(second[2].b, frontThread);
  EXPECT_EQ(second[2].c, 1u);
  EXPECT_EQ(second[5].a, own);
  EXPECT_EQ(second[5].b, frontThread);
  EXPECT_EQ(second[5].c, 0u);
}

TEST_F(FocusTest, SecondAttemptAttachesOnlyToAnotherThread) {
  // No foreground window, or one of the calling thread's own: nothing to attach to, but the
  // eight checks still run.
  for (bool own : {false, true}) {
    // A fresh simulator and clock for each round, so counts start at zero; in the first round
    // nothing is in front, in the second the window in front belongs to the calling thread.
    SimDesktop d;
    FakeClock c;
    Hwnd w = d.addWindow({"Connexion", "C:\\client.exe"});
    Hwnd other = d.addWindow({"Autre", "C:\\other.exe"});
    if (own) {
      d.setWindowThread(other, d.threadIdOf(std::this_thread::get_id()));
      d.setForeground(other);
    }
    d.setFocusPolicy(FocusPolicy::Never);
    // With the Never policy all three attempts fail: 8 × 3 = 24 pauses.
    EXPECT_FALSE(focusWindow(d, c, targetOf(w, "client.exe", "")));
    EXPECT_EQ(d.count("AttachThreadInput"), 0u) << own;
    EXPECT_EQ(d.count("BringWindowToTop"), 0u) << own;
    EXPECT_EQ(c.sleeps().size(), 24u) << own;
  }
}

TEST_F(FocusTest, ThirdAttemptTapsAltFirst) {
  // Focus is granted only after an Alt tap, so attempts one and two run all sixteen checks.
  sim.setFocusPolicy(FocusPolicy::AfterAltTap);
  ASSERT_TRUE(focusWindow(sim, clock, target));
  EXPECT_EQ(sim.foreground(), mine);
  EXPECT_EQ(pauses(), 16u);
  EXPECT_EQ(sim.keyEvents(), virtualKey(18));
  // After the tap come one request and one successful check, nothing else.
  EXPECT_EQ(callsFrom("SendInput"),
            (std::vector<std::string>{"SendInput", "SetForegroundWindow", "GetForegroundWindow"}));
}

TEST_F(FocusTest, RefusedAltTapIsIgnored) {
  sim.setFocusPolicy(FocusPolicy::Never);
  // SendInput is refused from the first call, so the Alt tap fails, yet the outcome is still the
  // focus failure rather than a refused-input error.
  sim.refuseInputAfter(0);
  Status st = focusWindow(sim, clock, target);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            "impossible de revenir sur la fenêtre visée : cliquez dedans puis utilisez le "
            "raccourci");
}

TEST_F(FocusTest, AllAttemptsFailingAfterTwentyFourChecks) {
  sim.setFocusPolicy(FocusPolicy::Never);
  Status st = focusWindow(sim, clock, target);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), kErrNoFocus);
  EXPECT_EQ(clock.sleeps(), std::vector<ms>(24, ms(50)));
  // One request per attempt, and the window in front is left as it was.
  EXPECT_EQ(sim.count("SetForegroundWindow"), 3u);
  EXPECT_EQ(sim.foreground(), front);
}

TEST_F(FocusTest, UnusableHandleIsAClosedWindow) {
  // Empty, zero, letters, a trailing letter, a sign, one past the largest 64-bit value and a
  // leading space are each treated as a closed window.
  for (const char* id : {"", "0", "abc", "12a", "-5", "+5", "18446744073709551616", " 65552"}) {
    Status st = focusWindow(sim, clock, {id, "client.exe", ""});
    ASSERT_FALSE(st) << id;
    EXPECT_EQ(st.error().text(), kErrClosed) << id;
  }
  // Leading zeros are accepted, and the largest 64-bit value still parses.
  EXPECT_EQ(parseHandle("00065552"), Hwnd{65552});
  EXPECT_EQ(parseHandle("18446744073709551615"), Hwnd(18446744073709551615ull));
  EXPECT_EQ(sim.count("SetForegroundWindow"), 0u);
}

}  // namespace
}  // namespace rz::desktop::testing
