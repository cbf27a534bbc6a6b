/*
 * Checks typeCreds, typeText and pressKey on the simulated desktop. The target is focused first,
 * then each UTF-16 unit is sent as a key down and a key up, with Tab between user and password and
 * Enter on request. Before each text and each key, five modifier keys are polled until all are up,
 * giving up after sixty polls. Any refused SendInput stops typing with an error. Pauses on the
 * fake clock are 350 ms after focusing, 9 ms per unit, 120 ms after Tab and 40 ms for each poll
 * that finds a key down.
 */
#include "desktop/typing.h"

#include <gtest/gtest.h>

#include <set>

#include "desk_fixture.h"
#include "desktop/keyboard.h"

namespace rz::desktop::testing {
namespace {

using ms = std::chrono::milliseconds;
using Sleeps = std::vector<ms>;

// Helpers that build expected pause lists: n copies of one pause, and the joining of two lists.
Sleeps repeat(ms d, std::size_t n) {
  return Sleeps(n, d);
}
Sleeps operator+(Sleeps a, const Sleeps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TypingTest : public DeskTest {
 protected:
  Hwnd w = addApp("Connexion", "client.exe");
  Target target = targetOf(w, "client.exe", "Connexion");
  void SetUp() override { sim.setForeground(w); }
};

TEST_F(TypingTest, TypesUserTabAndPasswordWithSurrogatePairs) {
  // "é" is one unit, U+1F600 two (a surrogate pair), each unit a down and an up.
  ASSERT_TRUE(typeCreds(sim, clock, target, "José", "p\xF0\x9F\x98\x80!", false));

  EXPECT_EQ(sim.keyEvents(), unicodeKeys(u"José") + virtualKey(9) + unicodeKeys(u"p\xD83D\xDE00!"));
  // 350 after focusing, 9 after each unit, 120 after the Tab.
  EXPECT_EQ(clock.sleeps(),
            Sleeps{ms(350)} + repeat(ms(9), 4) + Sleeps{ms(120)} + repeat(ms(9), 4));
  // Every record sent has type 1 and zero time, extra data and padding.
  for (const kbInput& r : sim.records()) {
    EXPECT_EQ(r.typ, 1u);
    EXPECT_EQ(r.time, 0u);
    EXPECT_EQ(r.extra, 0u);
    EXPECT_EQ(r.pad0 | r.pad1, 0u);
    EXPECT_EQ(r.pad2, 0u);
  }
  // Each SendInput call carries two records, a down and an up, of 40 bytes each.
  for (const SimCall& c : sim.calls()) {
    if (c.name != "SendInput") continue;
    EXPECT_EQ(c.a, 2u);
    EXPECT_EQ(c.b, 40u);
  }
}

TEST_F(TypingTest, TabOnlyBetweenTwoNonEmptyFieldsAndEnterOnRequest) {
  struct Case {
    const char* user;
    const char* password;
    bool enter;
    std::vector<KeyEvent> keys;
  };
  // Tab only when both fields have text; Enter alone when both are empty but Enter is asked for.
  const Case cases[] = {
      {"", "pw", false, unicodeKeys(u"pw")},
      {"", "pw", true, unicodeKeys(u"pw") + virtualKey(13)},
      {"me", "", false, unicodeKeys(u"me")},
      {"me", "", true, unicodeKeys(u"me") + virtualKey(13)},
      {"", "", true, virtualKey(13)},
      {"me", "pw", true, unicodeKeys(u"me") + virtualKey(9) + unicodeKeys(u"pw") + virtualKey(13)},
  };
  for (const Case& c : cases) {
    // A fresh simulator for each case, so its key events start empty.
    SimDesktop fresh;
    Hwnd fw = fresh.addWindow({"Connexion", "C:\\client.exe"});
    fresh.setForeground(fw);
    FakeClock fc;
    ASSERT_TRUE(typeCreds(fresh, fc, targetOf(fw, "client.exe", ""), c.user, c.password, c.enter));
    EXPECT_EQ(fresh.keyEvents(), c.keys) << c.user << "/" << c.password << "/" << c.enter;
  }
}

TEST_F(TypingTest, InvalidUtf8BecomesReplacementCharacter) {
  // The literal is split so that b is not read as part of the hex escape; each bad byte becomes
  // one replacement unit, including the lone lead byte at the end.
  ASSERT_TRUE(typeText(sim, clock,
                       "a\xFF"
                       "b\xC3"));
  EXPECT_EQ(sim.typedUnits(), u"a\uFFFDb\uFFFD");
}

TEST_F(TypingTest, WaitsForEveryModifierBeforeEachTextAndKey) {
  // Ctrl and Alt still down from the hotkey for a few polls; the Windows key held later.
  sim.holdKey(17, 2);
  sim.holdKey(18, 3);
  ASSERT_TRUE(typeText(sim, clock, "a"));
  // Alt, held longest, keeps three polls failing: three 40 ms pauses, then the 9 ms after the
  // unit.
  EXPECT_EQ(clock.sleeps(), repeat(ms(40), 3) + Sleeps{ms(9)});
  // Four poll rounds, each reading all five keys even after one is found down.
  EXPECT_EQ(sim.count("GetAsyncKeyState"), 4u * 5u);
  std::set<std::uintptr_t> polled;
  for (const SimCall& c : sim.calls()) {
    if (c.name == "GetAsyncKeyState") polled.insert(c.a);
  }
  EXPECT_EQ(polled, (std::set<std::uintptr_t>{16, 17, 18, 91, 92}));

  clock.clearSleeps();
  sim.holdKey(92, 1);
  // A held key also delays a single key press, and pressKey adds no pause of its own after the
  // key.
  ASSERT_TRUE(pressKey(sim, clock, "tab"));
  EXPECT_EQ(clock.sleeps(), Sleeps{ms(40)});
}

TEST_F(TypingTest, GivesUpWaitingForModifiersAfterSixtyPolls) {
  sim.holdKey(16, 1000);
  ASSERT_TRUE(typeCreds(sim, clock, target, "a", "", false));
  // After sixty 40 ms polls typing goes on regardless, and the unit is still sent.
  EXPECT_EQ(clock.sleeps(), Sleeps{ms(350)} + repeat(ms(40), 60) + Sleeps{ms(9)});
  EXPECT_EQ(sim.typedUnits(), u"a");
}

TEST_F(TypingTest, RefusedInputStopsAtOnceAndKeepsWhatWasTyped) {
  // Two units get through; the third press is refused, with one of its two events inserted.
  sim.refuseInputAfter(2, 1);
  Status st = typeCreds(sim, clock, target, "abcd", "secret", false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "Windows a refusé la frappe (logiciel lancé en administrateur ?)");
  EXPECT_EQ(sim.typedUnits(), u"abc");
  // The third call is the last, so the rest of the user and the whole password are never sent.
  EXPECT_EQ(sim.count("SendInput"), 3u);
  // No 9 ms pause follows the refused call.
  EXPECT_EQ(clock.sleeps(), Sleeps{ms(350)} + repeat(ms(9), 2));
}

TEST_F(TypingTest, RefusedTabOrEnterIsAnError) {
  // Only the first SendInput passes, carrying the user's single unit; the Tab is refused.
  sim.refuseInputAfter(1);
  Status tab = typeCreds(sim, clock, target, "a", "b", false);
  ASSERT_FALSE(tab);
  EXPECT_EQ(tab.error().text(), kErrRefused);
  EXPECT_EQ(sim.keyEvents(), unicodeKeys(u"a"));

  SimDesktop other;
  Hwnd ow = other.addWindow({"x", "C:\\x.exe"});
  other.setForeground(ow);
  other.refuseInputAfter(1);
  // With an empty user, the password's unit passes and the Enter is refused.
  Status enter = typeCreds(other, clock, targetOf(ow, "x.exe", "x"), "", "b", true);
  ASSERT_FALSE(enter);
  EXPECT_EQ(enter.error().text(), kErrRefused);
}

TEST_F(TypingTest, ClosedTargetTypesNothing) {
  sim.closeWindow(w);
  Status st = typeCreds(sim, clock, target, "a", "b", true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "la fenêtre visée a été fermée");
  // The closed target is found before the 350 ms wait, so nothing is sent and no pause is made.
  EXPECT_TRUE(sim.records().empty());
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(TypingTest, NoFocusingWithoutIdAndApp) {
  // An empty target skips the window check and the focus wait; only the unit's 9 ms pause remains.
  ASSERT_TRUE(typeCreds(sim, clock, Target{}, "a", "", false));
  EXPECT_EQ(sim.count("IsWindow"), 0u);
  EXPECT_EQ(clock.sleeps(), Sleeps{ms(9)});
}

}  // namespace
}  // namespace rz::desktop::testing
