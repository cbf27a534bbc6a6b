/*
 * Tests the hotkey fill doFill and type requests through handleType against the simulated desktop
 * and the fake session. doFill types at once when the front app has exactly one login entry with a
 * password. If the page is in front, it uses the last tracked app instead. Otherwise doFill stores
 * a pick and the target, holds for five seconds and opens the page. handleType types a chosen
 * entry into the target remembered by trackOnce, and can save an app association through Mutate
 * before typing. Failures leave a message for the page.
 */
#include "desktop/fill.h"

#include <gtest/gtest.h>

#include "desk_fixture.h"
#include "desktop/tracker.h"

namespace rz::desktop::testing {
namespace {

using ms = std::chrono::milliseconds;

// Two entries for mail.exe (one without a password), one for Notepad under another spelling of
// its name, two for the shared app, and items that are not login entries.
constexpr std::string_view kVault = R"({"entries":[
  {"id":"m1","type":"login","title":"Mail","username":"moi@exemple.fr","password":"mot😀passe","apps":["mail.exe"]},
  {"id":"m2","type":"login","title":"Mail vide","username":"autre","password":"","apps":["MAIL"]},
  {"id":"n1","type":"login","title":"Notes","username":7,"password":"pw","apps":[" notepad.app "]},
  {"id":"s1","type":"login","title":"A","username":"a","password":"pa","apps":["shared.exe"]},
  {"id":"s2","type":"login","title":"B","username":"b","password":"pb","apps":["Shared"]},
  {"id":"c1","type":"card","title":"Carte","username":"x","password":"y","apps":["card.exe"]},
  {"id":"u1","type":"login","title":"Seul","username":"solo","password":"","apps":[]},
  {"id":"p1","type":"login","title":"Mot seul","username":"","password":"pp"},
  {"id":"dup","type":"login","username":"first","password":"one"},
  {"id":"dup","type":"login","username":"second","password":"two"}
]})";

class FillTest : public DeskTest {
 protected:
  // Windows are added in this order for each test; "page" plays the app's own page, and the
  // unopenable window yields an empty App.
  Hwnd mail = addApp("Courrier", "mail.exe");
  Hwnd notes = addApp("Bloc-notes", "NOTEPAD.EXE");
  Hwnd shared = addApp("Partagé", "shared.exe");
  Hwnd card = addApp("Carte", "card.exe");
  Hwnd page = addApp("Ravlo Zeveru", "browser.exe");
  Hwnd unnamed = sim.addWindow({"Protégé", "C:\\p.exe", /*openable=*/false});

  void SetUp() override { session.load(kVault); }

  // Makes w the foreground window and runs one tracking pass so it becomes the remembered target.
  void trackOn(Hwnd w) {
    sim.setForeground(w);
    trackOnce(ctx);
  }
  json::Value type(std::string_view reqJSON) { return handleType(ctx, *json::parse(reqJSON)); }
  std::string typeJSON(std::string_view reqJSON) { return json::toJSON(type(reqJSON)); }
};

TEST_F(FillTest, OneCandidateTypesAtOnceAndCountsAsUse) {
  sim.setForeground(mail);
  doFill(ctx);
  // User name, Tab (virtual key 9), then the password, whose emoji goes out as its two UTF-16
  // surrogates.
  EXPECT_EQ(sim.keyEvents(),
            unicodeKeys(u"moi@exemple.fr") + virtualKey(9) + unicodeKeys(u"mot\xD83D\xDE00passe"));
  EXPECT_EQ(session.countOf("touch"), 1u);
  EXPECT_EQ(pagesOpened, 0);
  // A direct fill leaves no pick, no target and no hold.
  std::lock_guard lock(state.targetMu);
  EXPECT_FALSE(state.pick);
  EXPECT_TRUE(state.curTarget.empty());
  EXPECT_EQ(state.holdUntil, Clock::time_point{});
}

TEST_F(FillTest, CandidateWithoutUserNameTypesThePasswordAlone) {
  sim.setForeground(notes);
  doFill(ctx);
  // n1's username is the number 7, not text, so only the password is typed; " notepad.app "
  // matches NOTEPAD.EXE despite its case, spaces and extension.
  EXPECT_EQ(sim.keyEvents(), unicodeKeys(u"pw"));
}

TEST_F(FillTest, OtherwiseOpensThePageWithThePick) {
  struct Case {
    const char* name;
    Hwnd front;
    bool unlocked;
  };
  // shared has s1 and s2; card's entry has type card; mail is tried while locked; the unnamed
  // window has no App.
  const Case cases[] = {
      {"two candidates", shared, true},
      {"no candidate (not a login entry)", card, true},
      {"locked", mail, false},
      {"empty App", unnamed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state and context for each case, so no pick carries over.
    DesktopState st;
    DesktopContext cx{sim, clock, st, session, autostart, [this] { ++pagesOpened; }};
    pagesOpened = 0;
    session.unlocked = c.unlocked;
    sim.setForeground(c.front);
    const Target expected = *activeWindow(sim);
    doFill(cx);

    EXPECT_TRUE(sim.records().empty());
    EXPECT_EQ(pagesOpened, 1);
    EXPECT_EQ(session.countOf("touch"), 0u);
    std::lock_guard lock(st.targetMu);
    ASSERT_TRUE(st.pick);
    EXPECT_EQ(*st.pick, expected);
    // An empty App leaves no remembered target.
    EXPECT_EQ(st.curTarget, expected.App.empty() ? Target{} : expected);
    // The hold lasts five seconds from the fake clock's current time.
    EXPECT_EQ(st.holdUntil, clock.now() + std::chrono::seconds(5));
  }
}

TEST_F(FillTest, EntryWithEmptyPasswordIsNoCandidate) {
  // mail.exe has m1 and m2 (empty password) associated: m1 alone is typed.
  sim.setForeground(mail);
  doFill(ctx);
  EXPECT_EQ(sim.typedUnits().substr(0, 3), u"moi");

  // Here the only associated entry has an empty password.
  session.load(
      R"({"entries":[{"id":"a","type":"login","username":"u","password":"","apps":["mail.exe"]}]})");
  SimDesktop d;
  Hwnd w = d.addWindow({"Courrier", "C:\\mail.exe"});
  d.setForeground(w);
  DesktopContext cx{d, clock, state, session, autostart, [this] { ++pagesOpened; }};
  doFill(cx);
  EXPECT_TRUE(d.records().empty());
  EXPECT_EQ(pagesOpened, 1);
}

TEST_F(FillTest, PageInFrontFillsTheLastApplication) {
  trackOn(mail);
  sim.setForeground(page);
  doFill(ctx);
  // The tracked window is brought back to the front before typing.
  EXPECT_EQ(sim.foreground(), mail);
  EXPECT_EQ(sim.typedUnits().substr(0, 3), u"moi");
}

TEST_F(FillTest, FailedTypingLeavesAMessageAndOpensThePage) {
  trackOn(notes);
  sim.setForeground(mail);
  // Input is refused from the first key; the page opens with a message, no pick, and the earlier
  // tracked target stays.
  sim.refuseInputAfter(0);
  doFill(ctx);
  EXPECT_EQ(pagesOpened, 1);
  std::lock_guard lock(state.targetMu);
  EXPECT_EQ(state.pendingMsg,
            "Frappe impossible : Windows a refusé la frappe (logiciel lancé en administrateur ?)");
  EXPECT_FALSE(state.pick);
  EXPECT_EQ(state.curTarget.App, "NOTEPAD.EXE");
  EXPECT_EQ(state.holdUntil, Clock::time_point{});
}

TEST_F(FillTest, FailedFocusLeavesItsOwnMessage) {
  trackOn(mail);
  sim.setForeground(page);
  // Focus is never granted, so the fill cannot return to mail; takeForState hands the message
  // over.
  sim.setFocusPolicy(FocusPolicy::Never);
  doFill(ctx);
  EXPECT_EQ(sim.typedUnits(), u"");
  EXPECT_EQ(pagesOpened, 1);
  EXPECT_EQ(takeForState(state, false).msg,
            "Frappe impossible : impossible de revenir sur la fenêtre visée : cliquez dedans puis "
            "utilisez le raccourci");
}

TEST_F(FillTest, TypeRepliesAndChecks) {
  // Each of these four requests touches the session even though it fails; nothing is tracked yet,
  // so m1 has no target, and an id that is not a string is not found.
  EXPECT_EQ(typeJSON(R"({"id":"nope"})"), R"({"error":"not_found"})");
  EXPECT_EQ(typeJSON(R"({"id":"m1"})"), R"({"error":"no_target"})");
  EXPECT_EQ(typeJSON(R"({"id":"c1"})"), R"({"error":"not_found"})") << "not a login entry";
  EXPECT_EQ(typeJSON(R"({"id":["m1"]})"), R"({"error":"not_found"})");
  EXPECT_TRUE(sim.records().empty());
  EXPECT_EQ(session.countOf("touch"), 4u);

  session.unlocked = false;
  // A locked session is refused before any touch.
  EXPECT_EQ(typeJSON(R"({"id":"m1"})"), R"({"error":"locked"})");
  EXPECT_EQ(session.countOf("touch"), 4u);
}

TEST_F(FillTest, TypesIntoTheRememberedTargetNotTheLiveWindow) {
  trackOn(notes);
  sim.setForeground(page);
  // Typing goes to the remembered notepad although the page is in front and s1 lists only
  // shared.exe; "enter":true adds Return (virtual key 13).
  EXPECT_EQ(typeJSON(R"({"id":"s1","enter":true})"), R"({"app":"NOTEPAD.EXE","ok":true})");
  EXPECT_EQ(sim.foreground(), notes);
  EXPECT_EQ(sim.keyEvents(),
            unicodeKeys(u"a") + virtualKey(9) + unicodeKeys(u"pa") + virtualKey(13));
  EXPECT_EQ(session.countOf("Mutate"), 0u);
}

TEST_F(FillTest, TypeUsesTheLastMatchAndTypesAUserNameAlone) {
  trackOn(notes);
  // Of two entries with the same id the later one is typed, and the string "true" adds no Return.
  EXPECT_EQ(typeJSON(R"({"id":"dup","enter":"true"})"), R"({"app":"NOTEPAD.EXE","ok":true})");
  EXPECT_EQ(sim.keyEvents(), unicodeKeys(u"second") + virtualKey(9) + unicodeKeys(u"two"));

  SimDesktop d;
  Hwnd w = d.addWindow({"x", "C:\\x.exe"});
  d.setForeground(w);
  DesktopContext cx{d, clock, state, session, autostart, [] {}};
  // u1 has an empty password, so its user name is typed alone, with no Tab.
  trackOnce(cx);
  EXPECT_EQ(json::toJSON(handleType(cx, *json::parse(R"({"id":"u1"})"))),
            R"({"app":"x.exe","ok":true})");
  EXPECT_EQ(d.keyEvents(), unicodeKeys(u"solo"));
}

TEST_F(FillTest, AssociationIsSavedBeforeTypingWhateverTypingDoes) {
  trackOn(notes);
  std::size_t keysAtMutate = 99;
  session.onMutate = [&] { keysAtMutate = sim.records().size(); };
  // Closing the target makes typing fail, but by then Mutate has already run with no keys sent.
  sim.closeWindow(notes);
  EXPECT_EQ(typeJSON(R"({"id":"p1","assoc":true})"),
            R"({"detail":"la fenêtre visée a été fermée","error":"type"})");
  EXPECT_EQ(keysAtMutate, 0u);
  // Index 7 is p1, which had no apps and now lists the target's App.
  const json::Value& apps = *session.doc->find("entries")->operator[](7).find("apps");
  EXPECT_EQ(json::toJSON(apps), R"(["NOTEPAD.EXE"])");
}

TEST_F(FillTest, AssociationFailureChangesNeitherTypingNorReply) {
  trackOn(mail);
  // The Mutate error is ignored: the reply and the typing are unchanged.
  session.mutateResult = Error::api(0, "conflict");
  std::size_t keysAtMutate = 99;
  session.onMutate = [&] { keysAtMutate = sim.records().size(); };
  EXPECT_EQ(typeJSON(R"({"id":"p1","assoc":true})"), R"({"app":"mail.exe","ok":true})");
  EXPECT_EQ(session.countOf("Mutate"), 1u);
  EXPECT_EQ(keysAtMutate, 0u);
  EXPECT_EQ(sim.typedUnits(), u"pp");
}

TEST_F(FillTest, NoAssociationUnlessAssocIsTrueAndAppKnown) {
  trackOn(mail);
  // Only a JSON true turns association on.
  for (const char* req : {R"({"id":"p1"})", R"({"id":"p1","assoc":false})",
                          R"({"id":"p1","assoc":"true"})", R"({"id":"p1","assoc":1})"}) {
    EXPECT_EQ(typeJSON(req), R"({"app":"mail.exe","ok":true})") << req;
  }
  EXPECT_EQ(session.countOf("Mutate"), 0u);

  // A remembered target without App (set by a hotkey fill on an unnamed window) is still typed
  // into, without association.
  {
    std::lock_guard lock(state.targetMu);
    state.curTarget = targetOf(unnamed, "", "Protégé");
  }
  // A target without App is still typed into, and the reply's app is empty.
  EXPECT_EQ(typeJSON(R"({"id":"p1","assoc":true})"), R"({"app":"","ok":true})");
  EXPECT_EQ(session.countOf("Mutate"), 0u);
}

}  // namespace
}  // namespace rz::desktop::testing
