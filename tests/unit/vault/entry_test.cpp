/*
 * Checks the helpers that work on a single vault entry. appKey turns an application name into a
 * comparison key, and hasApp and appNames are built on it. summary is the shape of an entry
 * without its password. isLogin, newID and the ISO time format are checked as well. parse builds
 * entries from JSON text, recording a failure and returning a default Value when the text is bad.
 */
#include "vault/entry.h"

#include <gtest/gtest.h>

#include <set>

#include "json/json.h"

namespace rz::vault {
namespace {

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// Trims Unicode white space such as U+00A0 and lowers non-ASCII letters. It then removes a
// trailing ".exe" and after that a trailing ".app", so "Tool.app.exe" becomes "tool" but
// "tool.exe.app" keeps ".exe". "EXE" has no dot and stays a word.
TEST(AppKey, TrimsLowersAndDropsExtensions) {
  const std::pair<const char*, const char*> cases[] = {
      {" \tNotepad.EXE\u00a0", "notepad"},
      {"Tool.app.exe", "tool"},
      {"tool.exe.app", "tool.exe"},
      {".exe", ""},
      {"EXE", "exe"},
      {".app.exe", ""},
      {"\u00c9DIT.Exe", "\u00e9dit"},
      {"a.exe ", "a"},
      {"  ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(appKey(in), want) << in;
}

TEST(HasApp, ComparesKeysOfTextItemsOnly) {
  json::Value e = parse(R"({"apps":["Notepad.exe",5,""]})");
  // Non-text items and the empty text play no part in matching. An empty name never matches, and
  // appNames likewise returns only non-empty texts.
  EXPECT_TRUE(hasApp(e, "NOTEPAD"));
  EXPECT_FALSE(hasApp(e, ""));
  EXPECT_FALSE(hasApp(e, "word"));
  EXPECT_FALSE(hasApp(parse(R"({"apps":"Notepad.exe"})"), "notepad"));
  // A name of white space is not empty: its key is empty and matches ".exe" alone.
  EXPECT_TRUE(hasApp(parse(R"({"apps":[".exe"]})"), " "));
  EXPECT_EQ(appNames(e), (std::vector<std::string_view>{"Notepad.exe"}));
}

TEST(Summary, SevenMembersAndNeverThePassword) {
  // summary has seven members, in name order. A null or missing text becomes "". hasPw is true for
  // the text "p" and false for the number 5. apps keeps only its text items and is null when
  // absent. Other members such as x are dropped.
  json::Value s = summary(
      parse(R"({"id":"i","title":null,"username":"u","password":"p","url":"w","sso":"g","x":1})"));
  EXPECT_EQ(json::toJSON(s),
            R"({"apps":null,"hasPw":true,"id":"i","sso":"g","title":"","url":"w","username":"u"})");
  EXPECT_EQ(
      json::toJSON(summary(parse(R"({"password":5,"apps":["a",1,"b"]})"))),
      R"({"apps":["a","b"],"hasPw":false,"id":"","sso":"","title":"","url":"","username":""})");
}

TEST(IsLogin, TypeMustBeTheExactText) {
  // Only the exact text "login" as the type member of an object counts. Another case, a missing
  // member, an array document or an array value all fail.
  EXPECT_TRUE(isLogin(parse(R"({"type":"login"})")));
  for (const char* t : {R"({"type":"Login"})", R"({})", R"(["login"])", R"({"type":["login"]})"})
    EXPECT_FALSE(isLogin(parse(t))) << t;
}

TEST(NewID, IsARandomVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = newID();
    // Checks the layout: hyphens at 8, 13, 18 and 23, the digit 4 at 14, one of 8, 9, a or b at
    // 19, and lowercase hex elsewhere. The 200 draws must not repeat.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (size_t p : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[p], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(IsoTime, CutsMillisecondsAndKeepsZeros) {
  using namespace std::chrono;
  sys_days d = year{2026} / November / 14;
  // 999900 microseconds is cut to .999, not rounded up into the next second. Midnight keeps every
  // field zero-padded.
  auto t = d + hours(21) + minutes(5) + seconds(7) + microseconds(999900);
  EXPECT_EQ(isoTime(time_point_cast<system_clock::duration>(t)), "2026-11-14T21:05:07.999Z");
  EXPECT_EQ(isoTime(system_clock::time_point(d)), "2026-11-14T00:00:00.000Z");
  std::string now = nowISO();
  EXPECT_EQ(now.size(), 24u);
  EXPECT_EQ(now.back(), 'Z');
}

}  // namespace
}  // namespace rz::vault
