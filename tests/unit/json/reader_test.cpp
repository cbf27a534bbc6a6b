/*
 * Checks the JSON reader. parse reads only the first value of a text, reports how many bytes it
 * used and returns nothing when that value is malformed, nested too deeply or absent. Results are
 * compared through toPlainJSON, which prints object keys sorted and numbers as their literal text;
 * for a repeated key the last one wins. String decoding, number text, the kMaxDepth bound,
 * parseObject and a vault-shaped round trip are each checked case by case.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "unit/json/print.h"

namespace rz::json {
namespace {

using namespace std::string_literals;

// Valid texts and the canonical text of their first value.
TEST(Parse, ValidTexts) {
  struct Case {
    std::string in, out;
  };
  // Numbers keep their spelling, including -0, trailing zeros and values past 64 bits; whitespace
  // is dropped, keys are sorted at every level, and a repeated key keeps its last value even when
  // both values are objects.
  const Case cases[] = {
      {"null", "null"},
      {"true", "true"},
      {" \t\r\n false", "false"},
      {R"("")", R"("")"},
      {"0", "0"},
      {"-0", "-0"},
      {"1.50", "1.50"},
      {"1e5", "1e5"},
      {"-1.5E+10", "-1.5E+10"},
      {"0.0e-0", "0.0e-0"},
      {"12345678901234567890123", "12345678901234567890123"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[ 1 , [ ] , { } , \"x\" ]", R"([1,[],{},"x"])"},
      {R"({ "b" : 1 , "a" : [true,false,null] })", R"({"a":[true,false,null],"b":1})"},
      {R"({"z":{"y":1,"x":[{"w":2,"v":3}]}})", R"({"z":{"x":[{"v":3,"w":2}],"y":1}})"},
      {R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\/\b\f\n\r\t"])"},
      {R"("\u0041\u00e9\u20AC")", "\"A\xC3\xA9\xE2\x82\xAC\""},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"({"b":1,"a":2,"b":[3]})", R"({"a":2,"b":[3]})"},
      {R"({"a":{"x":1},"a":{"y":2}})", R"({"a":{"y":2}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::size_t consumed = 0;
    const auto v = parse(c.in, &consumed);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(toPlainJSON(*v), c.out);
    // consumed covers the whole input here, since no case has text after its value.
    EXPECT_EQ(consumed, c.in.size());
  }
}

// Only the first value is read; what follows it, valid or not, is left alone.
TEST(Parse, StopsAfterTheFirstValue) {
  struct Case {
    std::string in, out;
    std::size_t consumed;
  };
  // consumed counts leading whitespace and stops at the end of the value, so " [1] [2]" gives 4;
  // at the top level 01 reads as 0 followed by extra text, while inside an array the same digits
  // are rejected.
  const Case cases[] = {
      {R"({"a":1} garbage)", R"({"a":1})", 7},
      {" [1] [2]", "[1]", 4},
      {"1 2", "1", 1},
      {"01", "0", 1},
      {"-01", "-0", 2},
      {"1.5x", "1.5", 3},
      {"truex", "true", 4},
      {"null,", "null", 4},
      {R"("a"b)", R"("a")", 3},
      {"[1]]", "[1]", 3},
      {"{}}", "{}", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::size_t consumed = 0;
    const auto v = parse(c.in, &consumed);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(toPlainJSON(*v), c.out);
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST(Parse, RejectsMalformedFirstValue) {
  // The cases include a byte order mark, stray commas, missing colons or separators, unquoted or
  // single-quoted keys, leading zeros inside a container, incomplete numbers, NaN and Infinity,
  // comments, raw control characters in strings, unknown or short escapes, and lone brackets.
  const std::string cases[] = {
      "",
      "   \n",
      "\xEF\xBB\xBF{}",  // byte order mark
      R"({"a":1)",
      "[1,]",
      R"({"a":1,})",
      "{,}",
      "[,1]",
      "[1 2]",
      R"({"a":1 "b":2})",
      R"({"a" 1})",
      R"({"a"})",
      "{a:1}",
      "{'a':1}",
      "{1:1}",
      "[01]",
      "[-01]",
      "[1.]",
      "[.5]",
      "[-]",
      "-",
      "[1e]",
      "[1e+]",
      "[+1]",
      "NaN",
      "[NaN]",
      "Infinity",
      "[-Infinity]",
      "// comment\n1",
      "/* c */ 1",
      "[1 /* c */]",
      "tru",
      "nul",
      "[True]",
      "\"abc",
      "\"a\x01\"",
      "\"a\x1f\"",
      "\"tab\there\"",
      "\"new\nline\"",
      R"("\q")",
      R"("\x41")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\ud83d\ude0")",
      "\"\\",
      "[",
      "]",
      "}",
      ":",
      "[\"a\"\x01]",
  };
  for (const std::string& in : cases) {
    SCOPED_TRACE(in);
    // parse gives no value at all, not a partial one.
    EXPECT_FALSE(parse(in).has_value());
  }
}

// Escapes decode to UTF-8; bad UTF-8 bytes become U+FFFD one byte at a time, as Go's decoder
// does; unpaired surrogate escapes become U+FFFD.
TEST(Parse, StringDecoding) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string body, want;
  };
  // Each invalid byte gives its own replacement, so a truncated three-byte sequence gives two and
  // a bad four-byte one gives four; a high surrogate escape followed by anything other than a low
  // one is replaced on its own, and what follows is decoded normally.
  const Case cases[] = {
      {R"(\u0000)", "\0"s},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
      {R"(\udbff\udfff)", "\xF4\x8F\xBF\xBF"},
      {R"(\ud83d)", R},
      {R"(\ude00)", R},
      {R"(\ude00\ud83d)", R + R},
      {R"(\ud83dx)", R + "x"},
      {R"(\ud83d\u0041)", R + "A"},
      {R"(\ud83d\n)", R + "\n"},
      {R"(\ud800\ud800\udc00)", R + "\xF0\x90\x80\x80"},
      {"\x80", R},
      {"a\xFFz", "a" + R + "z"},
      {"\xC3", R},
      {"\xC3(", R + "("},
      {"\xE2\x82", R + R},
      {"\xE2\x82\\n", R + R + "\n"},
      {"\xF0\x9F\x98x", R + R + R + "x"},
      {"\xC0\xAF", R + R},
      {"\xE0\x80\xAF", R + R + R},
      {"\xED\xA0\x80", R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\xF5\x80\x80\x80", R + R + R + R},
      {"\xEF\xBF\xBD", R},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"long text with an escape at its end, well past the inline size \\t",
       "long text with an escape at its end, well past the inline size \t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto v = parse("\"" + c.body + "\"");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->text(), c.want);
    // Keys are decoded the same way.
    const auto o = parse("{\"" + c.body + "\":1}");
    ASSERT_TRUE(o.has_value());
    ASSERT_EQ(o->size(), 1u);
    EXPECT_EQ(o->members()->key(), c.want);
  }
}

TEST(Parse, NumbersKeepTheirLiteralText) {
  // Even values no double can hold, such as 26 digits or an exponent of -1000, keep their text.
  const auto v = parse("[1.50, -0, 1E+05, 99999999999999999999999999, 0.1e-1000]");
  ASSERT_TRUE(v.has_value());
  const char* want[] = {"1.50", "-0", "1E+05", "99999999999999999999999999", "0.1e-1000"};
  ASSERT_EQ(v->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE((*v)[i].isNumber());
    EXPECT_EQ((*v)[i].text(), want[i]);
  }
}

// Builds depth copies of open, then inner, then depth copies of close.
std::string nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Counts nesting by following the first element or the first member; an empty container counts as
// a level. [[7]] gives 2 (outer, then [7], then 7 stops the walk), and [[]] also gives 2.
int depthOf(const Value& v) {
  int d = 0;
  for (const Value* p = &v; p->isArray() || p->isObject(); ++d) {
    if (p->size() == 0) return d + 1;
    p = p->isArray() ? &(*p)[0] : &p->members()->value();
  }
  return d;
}

TEST(Parse, NestingIsBoundedByMaxDepth) {
  struct Case {
    const char* name;
    std::string open, inner, close;
  };
  const Case cases[] = {
      {"arrays", "[", "", "]"},
      {"arrays around a number", "[", "7", "]"},
      {"objects", "{\"a\":", "{}", "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The innermost {} of the object case is a level of its own.
    const int extra = c.inner == "{}" ? 1 : 0;
    // kMaxDepth levels parse and measure exactly kMaxDepth; one more level fails.
    const auto ok = parse(nested(kMaxDepth - extra, c.open, c.inner, c.close));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(depthOf(*ok), kMaxDepth);
    EXPECT_FALSE(parse(nested(kMaxDepth + 1 - extra, c.open, c.inner, c.close)).has_value());
  }
  // Far deeper and never closed: fails without exhausting anything.
  EXPECT_FALSE(parse(std::string(2'000'000, '[')).has_value());
}

TEST(Parse, ParseObjectAcceptsOnlyObjects) {
  // Text after the object is allowed, as with parse.
  for (const char* in : {"{}", R"( {"a":[1]} trailing)"}) {
    EXPECT_TRUE(parseObject(in).has_value()) << in;
  }
  // Any text whose first value is not an object fails, including an object inside an array and a
  // string holding braces.
  for (const char* in : {"[]", "null", "\"{}\"", "1", "true", "", "{", "[{}]"}) {
    EXPECT_FALSE(parseObject(in).has_value()) << in;
  }
  const auto o = parseObject(R"({"b":"x","a":null})");
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(textOf(*o, "b"), "x");
  // A null member is still found; find returns a pointer to it.
  EXPECT_TRUE(o->find("a")->isNull());
}

// A document shaped like a vault: members other clients wrote pass through unchanged.
TEST(Parse, VaultDocumentRoundTrips) {
  const std::string text =
      R"({"entries":[{"apps":["Notepad.exe",5,""],"id":"x","n":1.0,"type":"login"},)"
      R"({"type":"note","z":[{"deep":[true]}]},7],"groups":[],"settings":{"k":"v"},"unknown":1e3})";
  const auto v = parse(text);
  ASSERT_TRUE(v.has_value());
  // The text is already canonical with sorted keys, so printing reproduces it byte for byte, and
  // 1.0 and 1e3 keep their spelling.
  EXPECT_EQ(toPlainJSON(*v), text);
  EXPECT_EQ(textOf((*v->find("entries"))[0], "type"), "login");
  EXPECT_EQ((*v->find("entries"))[0].find("n")->text(), "1.0");
}

}  // namespace
}  // namespace rz::json
