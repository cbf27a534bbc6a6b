/*
 * Checks the edits the vault makes to its JSON document. genPassword is tested for length and
 * alphabet. addEntry, unassocApp and assocApp each return a callable that is applied to a parsed
 * document and reports ok(). doc builds documents from JSON text, and lastEntry reads the element
 * of "entries" where addEntry appends. The assertions go through textOf and the JSON serializers,
 * so they also check that members an edit does not touch keep their exact text, such as the number
 * 1.50.
 */
#include "vault/changes.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "vault/entry.h"

namespace rz::vault {
namespace {

// Records a test failure on text that does not parse and returns a default Value, so the calling
// test goes on to its own assertions instead of crashing.
json::Value doc(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// Precondition: d has an "entries" array with at least one element. find is dereferenced
// unchecked, and the result is the last element.
const json::Value& lastEntry(const json::Value& d) {
  const json::Value& e = *d.find("entries");
  return e[e.size() - 1];
}

TEST(GenPassword, TwentyCharactersOfTheAlphabet) {
  std::string all;
  for (int i = 0; i < 300; ++i) {
    std::string pw = genPassword(20);
    ASSERT_EQ(pw.size(), 20u);
    all += pw;
  }
  // pwChars is the whole alphabet. The next check shows that the lookalikes l, I, O, 0 and 1 are
  // kept out of it.
  EXPECT_EQ(all.find_first_not_of(pwChars), std::string::npos);
  EXPECT_EQ(all.find_first_of("lIO01"), std::string::npos);
  // 6,000 draws over 69 characters: every one should have come up.
  for (char c : pwChars) EXPECT_NE(all.find(c), std::string::npos) << c;
}

TEST(AddEntry, AppendsOneFullEntryAndKeepsTheRest) {
  json::Value d = doc(R"({"entries":[{"type":"note","n":1.0}],"x":{"y":1.50}})");
  NewEntry e{"Titre", "moi", " pw ", "", "Notepad.exe", ""};
  ASSERT_TRUE(addEntry(e)(d).ok());
  const json::Value& got = lastEntry(d);
  EXPECT_EQ(d.find("entries")->size(), 2u);
  // 22 is the exact member count of a new entry, and 24 is the length of the isoTime form with
  // milliseconds and a Z.
  EXPECT_EQ(got.size(), 22u);
  EXPECT_EQ(textOf(got, "type"), "login");
  EXPECT_EQ(textOf(got, "password"), " pw ");
  EXPECT_EQ(json::toJSON(*got.find("apps")), R"(["Notepad.exe"])");
  EXPECT_EQ(textOf(got, "created").size(), 24u);
  // created, updated and passwordChanged must be equal text, so they have to come from a single
  // reading of the clock.
  EXPECT_EQ(textOf(got, "created"), textOf(got, "updated"));
  EXPECT_EQ(textOf(got, "created"), textOf(got, "passwordChanged"));
  EXPECT_EQ(textOf(got, "match"), "base");
  EXPECT_EQ(textOf(got, "fill"), "inherit");
  EXPECT_TRUE(got.find("equiv")->isArray());
  EXPECT_FALSE(got.find("fav")->boolean());
  // The untouched entry comes back with its members in name order (n before type), and its numbers
  // keep their written digits, 1.0 and 1.50.
  const std::string rest = json::toPlainJSON(d);
  EXPECT_NE(rest.find(R"({"n":1.0,"type":"note"})"), std::string::npos) << rest;
  EXPECT_NE(rest.find(R"("x":{"y":1.50})"), std::string::npos) << rest;

  // With an sso value and an empty application name, apps is an empty array rather than an array
  // holding an empty text.
  NewEntry sso{"G", "", "", "google", "", ""};
  ASSERT_TRUE(addEntry(sso)(d).ok());
  EXPECT_EQ(json::toJSON(*lastEntry(d).find("apps")), "[]");
  EXPECT_EQ(textOf(lastEntry(d), "sso"), "google");
}

TEST(UnassocApp, RewritesTheListFromTextNames) {
  json::Value d = doc(
      R"({"entries":[{"id":"a","type":"card","apps":["Notepad.exe","NOTEPAD.APP","word.exe",7,""],"updated":"old"}]})");
  // appKey folds both "Notepad.exe" and "NOTEPAD.APP" to "notepad", so both are removed. The
  // non-text 7 and the empty text are dropped as well, which leaves only word.exe and gives a
  // fresh updated.
  ASSERT_TRUE(unassocApp("a", "notepad")(d).ok());
  const json::Value& e = (*d.find("entries"))[0];
  EXPECT_EQ(json::toJSON(*e.find("apps")), R"(["word.exe"])");
  EXPECT_NE(textOf(e, "updated"), "old");

  // An empty name has the empty key, and ".exe" has it too, so ".exe" is removed. 3 goes because
  // it is not text.
  json::Value d2 = doc(R"({"entries":[{"id":"b","apps":[".exe",3,"x"],"updated":"old"}]})");
  ASSERT_TRUE(unassocApp("b", "")(d2).ok());
  EXPECT_EQ(json::toJSON(*(*d2.find("entries"))[0].find("apps")), R"(["x"])");

  // An unknown id still reports ok and leaves the document unchanged byte for byte.
  json::Value d3 = doc(R"({"entries":[{"id":"c","apps":["x"]}]})");
  const std::string before = json::toJSON(d3);
  ASSERT_TRUE(unassocApp("nope", "x")(d3).ok());
  EXPECT_EQ(json::toJSON(d3), before);
}

TEST(AssocApp, AppendsOnceAndKeepsForeignItems) {
  json::Value d = doc(
      R"({"entries":[{"id":"a","apps":["notepad.exe"],"updated":"old"},{"id":"b","type":"x","apps":[5]},{"id":"c","apps":"str"}]})");
  // Entry a already lists the name in another case, so nothing is appended and updated keeps
  // "old".
  ASSERT_TRUE(assocApp("a", "NOTEPAD.EXE")(d).ok());
  const json::Value& list = *d.find("entries");
  EXPECT_EQ(textOf(list[0], "updated"), "old");
  EXPECT_EQ(list[0].find("apps")->size(), 1u);

  // b gets the name after its foreign item 5 and a fresh 24-character updated. c's apps was a
  // text, so it is replaced by a one-element array.
  ASSERT_TRUE(assocApp("b", "Word.exe")(d).ok());
  EXPECT_EQ(json::toJSON(*list[1].find("apps")), R"([5,"Word.exe"])");
  EXPECT_EQ(textOf(list[1], "updated").size(), 24u);

  ASSERT_TRUE(assocApp("c", "Word.exe")(d).ok());
  EXPECT_EQ(json::toJSON(*list[2].find("apps")), R"(["Word.exe"])");
}

}  // namespace
}  // namespace rz::vault
