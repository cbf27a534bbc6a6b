/*
 * Checks listReply, which turns an EntryList into a reply with two arrays of entry summaries,
 * forApp and others, and checks handleGen. entries builds the list these tests need: a shared
 * pointer keeps the parsed document alive, and items point only at its login entries, so the note
 * in kVault never reaches listReply. titles joins the title of each summary in one array with "|",
 * so a whole result compares as one string, and an untitled entry shows as an empty field.
 */
#include "vault/endpoints.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "vault/entry.h"

namespace rz::vault {
namespace {

account::EntryList entries(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value());
  account::EntryList list;
  list.doc = std::make_shared<const json::Value>(std::move(*v));
  for (const json::Value& e : *list.doc->find("entries"))
    if (isLogin(e)) list.items.push_back(&e);
  return list;
}

std::string titles(const json::Value& reply, const char* which) {
  std::string out;
  for (const json::Value& s : *reply.find(which)) out += std::string(textOf(s, "title")) + "|";
  return out;
}

constexpr std::string_view kVault = R"({"entries":[
  {"type":"login","id":"1","title":"b","username":"alice","url":"mail.example","apps":["notepad.exe"]},
  {"type":"login","id":"2","title":"A","username":"bob","password":"hunter22"},
  {"type":"login","id":"3","title":"a c","apps":["NOTEPAD","Word.exe"]},
  {"type":"login","id":"4","username":"zed","apps":["notepad.app"]},
  {"type":"note","id":"5","title":"notepad secret"},
  {"type":"login","id":"6","title":"gmail.com"}]})";

TEST(ListReply, SplitsByApplicationAndSortsByTitle) {
  // The app name "Notepad.EXE " matches entries 1, 3 and 4 by key despite its case and trailing
  // space. Each array is sorted by title, with the untitled entry first. When no app is given,
  // every login goes to others.
  json::Value r = listReply(entries(kVault), "", "Notepad.EXE ");
  EXPECT_EQ(titles(r, "forApp"), "|a c|b|");
  EXPECT_EQ(titles(r, "others"), "A|gmail.com|");
  EXPECT_EQ(titles(listReply(entries(kVault), "", ""), "others"), "|A|a c|b|gmail.com|");
}

TEST(ListReply, SearchesTitleUserUrlAndApplications) {
  const std::pair<const char*, const char*> cases[] = {
      {"gmail", "gmail.com|"},  // title
      {"notepad", "|a c|b|"},   // application names only; the note never shows
      {"ice mail", "b|"},       // across the separating space
      {"hunter22", ""},         // never the password
      {"word.exe", "a c|"},
  };
  // No app is given, so every match lands in others. "ice mail" finds entry 1 only, by spanning
  // its username and url joined with a space.
  for (const auto& [q, want] : cases) {
    json::Value r = listReply(entries(kVault), q, "");
    EXPECT_EQ(titles(r, "others"), want) << q;
  }
  // An empty vault still yields both arrays, empty.
  json::Value empty = listReply(entries(R"({"entries":[]})"), "", "x");
  EXPECT_EQ(json::toJSON(empty), R"({"forApp":[],"others":[]})");
}

TEST(Gen, AnswersAPassword) {
  // An empty object is enough of a request to get a 20-character password member.
  json::Value r = handleGen(json::Value::object());
  EXPECT_EQ(textOf(r, "password").size(), 20u);
}

}  // namespace
}  // namespace rz::vault
