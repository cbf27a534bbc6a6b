/*
 * Checks the window tracker on the simulated desktop. activeWindow describes the foreground window
 * from its title and process image path, and trackOnce stores it as the remembered target unless
 * it is to be ignored. holdTracking freezes that target for five seconds, and currentTarget
 * prefers the live window over the remembered one. trackTargets repeats passes with 800 ms pauses
 * until told to stop, running the idle check outside targetMu on each pass.
 */
#include "desktop/tracker.h"

#include <gtest/gtest.h>

#include "desk_fixture.h"

namespace rz::desktop::testing {
namespace {

using ms = std::chrono::milliseconds;

// Four windows: an editor, a mail client, the program's own page, whose title holds the phrase the
// tracker skips, and a window whose process cannot be opened.
class TrackerTest : public DeskTest {
 protected:
  Hwnd editor = addApp("notes.txt - Éditeur", "Notepad.EXE");
  Hwnd mail = addApp("Boîte de réception", "mail.exe");
  Hwnd page = addApp("Ravlo Zeveru - Navigateur", "browser.exe");
  Hwnd locked = sim.addWindow({"Administrateur", "C:\\Windows\\admin.exe", /*openable=*/false});

  Target cur() { return rememberedTarget(state); }
};

TEST_F(TrackerTest, ActiveWindowDescribesTheForegroundWindow) {
  sim.setForeground(editor);
  auto t = activeWindow(sim);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, targetOf(editor, "Notepad.EXE", "notes.txt - Éditeur"));
  // Every process handle opened while describing the window has been closed again.
  EXPECT_EQ(sim.openHandles(), 0u);
  for (const SimCall& c : sim.calls()) {
    if (c.name == "GetWindowTextW") {
      // The title buffer holds 512 units.
      EXPECT_EQ(c.b, 512u);
    } else if (c.name == "OpenProcess") {
      EXPECT_EQ(c.a, 0x1000u);
      EXPECT_EQ(c.b, 0u) << "not inheritable";
    } else if (c.name == "QueryFullProcessImageNameW") {
      EXPECT_EQ(c.b, 0u) << "flags";
      EXPECT_EQ(c.c, 1024u) << "buffer size";
    }
  }

  // With no foreground window there is nothing to describe.
  sim.setForeground(0);
  EXPECT_FALSE(activeWindow(sim));
}

TEST_F(TrackerTest, AppIsTheLastPathElementAfterEitherSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Program Files\\App\\App.exe", "App.exe"},
      {"Z:/tmp/build/target_app.exe", "target_app.exe"},
      {"Z:\\tmp/mixed\\x y.EXE", "x y.EXE"},
      {"bare.exe", "bare.exe"},
      {"C:\\dir\\", ""},
  };
  // Backslash, forward slash or a mix of the two split the path; a path ending in a separator
  // leaves an empty App.
  for (auto [path, app] : cases) {
    SimDesktop d;
    Hwnd w = d.addWindow({"t", path});
    d.setForeground(w);
    auto t = activeWindow(d);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->App, app) << path;
  }
}

TEST_F(TrackerTest, UnnamedProcessGivesEmptyAppAndNoLeakedHandle) {
  Hwnd noImage = sim.addWindow({"Sans nom", ""});
  // The locked window's process cannot be opened, so nothing is closed for it; the empty-image one
  // is opened and then closed. Both keep ID and title but have no App.
  for (Hwnd w : {locked, noImage}) {
    sim.setForeground(w);
    auto t = activeWindow(sim);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ID, std::to_string(w));
    EXPECT_FALSE(t->Title.empty());
    EXPECT_EQ(t->App, "");
  }
  EXPECT_EQ(sim.openHandles(), 0u);
  EXPECT_EQ(sim.count("OpenProcess"), 2u);
  // Two opens and one close: only the open that succeeded is closed.
  EXPECT_EQ(sim.count("CloseHandle"), 1u);
}

TEST_F(TrackerTest, TitleCutToTheBufferAndAtTheFirstNul) {
  sim.setTitleUnits(editor, std::u16string(600, u'x'));
  sim.setForeground(editor);
  // Windows keeps the last of the 512 units for the terminator.
  EXPECT_EQ(activeWindow(sim)->Title, std::string(511, 'x'));

  // An embedded nul ends the title.
  sim.setTitleUnits(editor, std::u16string(u"avant\0après", 11));
  EXPECT_EQ(activeWindow(sim)->Title, "avant");

  // A valid surrogate pair becomes one four-byte UTF-8 character, and the lone high surrogate
  // becomes the replacement character.
  sim.setTitleUnits(editor, u"\xD83D\xDE00\xD800!");
  EXPECT_EQ(activeWindow(sim)->Title, "\xF0\x9F\x98\x80\xEF\xBF\xBD!");
}

TEST_F(TrackerTest, FirstPassTakesTheForegroundApplication) {
  sim.setForeground(editor);
  trackOnce(ctx);
  EXPECT_EQ(cur(), targetOf(editor, "Notepad.EXE", "notes.txt - Éditeur"));
}

TEST_F(TrackerTest, IgnoresNoWindowThePageAndUnnamedApplications) {
  sim.setForeground(mail);
  trackOnce(ctx);
  const Target before = cur();
  // No window, the page and the unnamed process each leave the remembered mail target in place.
  for (Hwnd w : {Hwnd{0}, page, locked}) {
    sim.setForeground(w);
    trackOnce(ctx);
    EXPECT_EQ(cur(), before) << w;
  }
  // Any window with the phrase in its title, and the test is case-sensitive.
  Hwnd other = addApp("Aide de Ravlo Zeveru", "help.exe");
  sim.setForeground(other);
  trackOnce(ctx);
  EXPECT_EQ(cur(), before);
  Hwnd lower = addApp("ravlo zeveru", "lower.exe");
  sim.setForeground(lower);
  trackOnce(ctx);
  // Only the exact-case phrase is skipped, so this window becomes the target.
  EXPECT_EQ(cur().App, "lower.exe");
}

TEST_F(TrackerTest, HoldKeepsTheTargetForFiveSeconds) {
  sim.setForeground(mail);
  trackOnce(ctx);
  holdTracking(state, clock);
  sim.setForeground(editor);
  // 4999 ms after the hold, the editor in front is still ignored.
  clock.advance(ms(4999));
  trackOnce(ctx);
  EXPECT_EQ(cur().App, "mail.exe");
  clock.advance(ms(1));
  trackOnce(ctx);
  EXPECT_EQ(cur().App, "mail.exe") << "the hold lasts up to and including its end";
  // At 5001 ms the hold has ended, and the pass takes the editor.
  clock.advance(ms(1));
  trackOnce(ctx);
  EXPECT_EQ(cur().App, "Notepad.EXE");

  // A later write extends the hold.
  holdTracking(state, clock);
  clock.advance(ms(3000));
  // The second hold restarts the five seconds, so 3000 ms after it the mail window is still
  // ignored.
  holdTracking(state, clock);
  clock.advance(ms(3000));
  sim.setForeground(mail);
  trackOnce(ctx);
  EXPECT_EQ(cur().App, "Notepad.EXE");
}

TEST_F(TrackerTest, CurrentTargetPrefersTheLiveWindow) {
  sim.setForeground(mail);
  trackOnce(ctx);
  holdTracking(state, clock);

  // The live window wins even during a hold and even with an empty App.
  sim.setForeground(locked);
  EXPECT_EQ(currentTarget(sim, state), targetOf(locked, "", "Administrateur"));
  sim.setForeground(editor);
  EXPECT_EQ(currentTarget(sim, state).App, "Notepad.EXE");

  // With no window or the page in front, the remembered mail target is returned.
  for (Hwnd w : {Hwnd{0}, page}) {
    sim.setForeground(w);
    EXPECT_EQ(currentTarget(sim, state), targetOf(mail, "mail.exe", "Boîte de réception"));
  }
}

TEST_F(TrackerTest, LoopSleepsAfterEachPassAndAppliesTheIdleRuleWithoutTheLock) {
  std::atomic<bool> stop{false};
  int passes = 0;
  bool lockWasFree = true;
  // Each pass runs this idle check, which records whether targetMu was free and asks to stop on
  // the third pass.
  session.onIdleCheck = [&] {
    if (state.targetMu.try_lock()) {
      state.targetMu.unlock();
    } else {
      lockWasFree = false;
    }
    if (++passes == 3) stop = true;
  };
  // The first pass runs before any pause; the user switches windows during the pauses.
  sim.setForeground(mail);
  // Each pause switches to the editor, so the last pass remembers it.
  clock.onSleep([&](auto) { sim.setForeground(editor); });
  trackTargets(ctx, &stop);

  EXPECT_EQ(passes, 3);
  EXPECT_TRUE(lockWasFree);
  // Passes one and two are each followed by an 800 ms pause; the third sets stop and the loop
  // exits without pausing, so three passes give two pauses.
  EXPECT_EQ(clock.sleeps(), std::vector<ms>(2, ms(800)));
  EXPECT_EQ(cur().App, "Notepad.EXE");
}

TEST_F(TrackerTest, FirstPassHappensBeforeAnyPause) {
  // With stop already set, one pass still runs with its idle check, and no pause follows.
  std::atomic<bool> stop{true};
  sim.setForeground(mail);
  trackTargets(ctx, &stop);
  EXPECT_EQ(cur().App, "mail.exe");
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_EQ(session.countOf("lockIfIdle"), 1u);
}

}  // namespace
}  // namespace rz::desktop::testing
