// The Linux build's desktop: the fill logic runs and fails with its own texts.
#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "desktop/fill.h"
#include "desktop/focus.h"
#include "desktop/hotkey.h"
#include "desktop/keyboard.h"
#include "desktop/tracker.h"
#include "desktop/typing.h"

namespace rz::desktop::testing {
namespace {

class NoneDesktopTest : public DeskTest {
 protected:
  DesktopApi& none = systemDesktop();
  // The last argument counts the pages the fill logic asks to open.
  DesktopContext noneCtx{none, clock, state, session, autostart, [this] { ++pagesOpened; }};
};

TEST_F(NoneDesktopTest, NoTargetNoHotkeyAndTypingRefused) {
  EXPECT_FALSE(activeWindow(none));
  trackOnce(noneCtx);
  EXPECT_TRUE(currentTarget(none, state).empty());
  EXPECT_EQ(startHotkey(none, [] {}), "");

  // A target with an id is reported closed, while an empty target goes on to typing and is
  // refused.
  Status closed = typeCreds(none, clock, {"65552", "x.exe", ""}, "u", "p", false);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().text(), kErrClosed);
  Status refused = typeCreds(none, clock, Target{}, "u", "p", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kErrRefused);
}

TEST_F(NoneDesktopTest, FillOpensThePageAndTypeHasNoTarget) {
  session.load(R"({"entries":[{"id":"a","type":"login","username":"u","password":"p"}]})");
  // With a single login entry and no target, the fill opens the page once instead of typing, and a
  // type request answers no_target.
  doFill(noneCtx);
  EXPECT_EQ(pagesOpened, 1);
  EXPECT_EQ(json::toJSON(handleType(noneCtx, *json::parse(R"({"id":"a"})"))),
            R"({"error":"no_target"})");
}

}  // namespace
}  // namespace rz::desktop::testing
