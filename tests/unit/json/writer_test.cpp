#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json/json.h"
#include "unit/json/print.h"

namespace rz::json {
namespace {

using namespace std::string_literals;

TEST(Write, StringEscapes) {
  struct Case {
    std::string in, html, plain;
  };
  // Each case gives the input, the toJSON output and the toPlainJSON output.
  const Case cases[] = {
      {"plain text", R"("plain text")", R"("plain text")"},
      {"\"\\/", R"("\"\\/")", R"("\"\\/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"\0\x01\x1a\x1f"s, R"("\u0000\u0001\u001a\u001f")", R"("\u0000\u0001\u001a\u001f")"},
      {"\x7f", "\"\x7f\"", "\"\x7f\""},
      {"<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")",
       R"("<a href='x'>&amp;</a>")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")", R"("\u2028|\u2029")"},
      {"\xE2\x80\xAA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xE2\x80\xAA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       "\"\xE2\x80\xAA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\xFFz", R"("a\ufffdz")", R"("a\ufffdz")"},
      {"\xE2\x82", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"\xE2\x80", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"x\xC3", R"("x\ufffd")", R"("x\ufffd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(toJSON(Value(c.in)), c.html);
    EXPECT_EQ(toPlainJSON(Value(c.in)), c.plain);
    // Keys go through the same escaping.
    Value o = Value::object();
    o.set(c.in, Value());
    EXPECT_EQ(toJSON(o), "{" + c.html + ":null}");
    // Both forms read back as the same text: the input itself unless it had bad bytes.
    const auto back = parse(c.html);
    const auto backPlain = parse(c.plain);
    ASSERT_TRUE(back.has_value() && backPlain.has_value());
    EXPECT_EQ(back->text(), backPlain->text());
    // When no bytes were replaced, the text read back is exactly the input.
    if (c.html.find("ufffd") == std::string::npos) {
      EXPECT_EQ(back->text(), c.in);
    }
  }
}

TEST(Write, Scalars) {
  EXPECT_EQ(toJSON(Value()), "null");
  EXPECT_EQ(toJSON(Value(true)), "true");
  EXPECT_EQ(toJSON(Value(false)), "false");
  // Number literals are written as given, trailing zero included.
  EXPECT_EQ(toJSON(Value::number("1.50")), "1.50");
  EXPECT_EQ(toJSON(Value::number(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
  EXPECT_EQ(toJSON(Value::number(std::int64_t{-42})), "-42");
  EXPECT_EQ(toJSON(Value::array()), "[]");
  // An empty container is written as "{}" even in indented mode.
  EXPECT_EQ(toIndentedJSON(Value::object()), "{}");
  // Indented mode also applies HTML escaping.
  EXPECT_EQ(toIndentedJSON(Value("<")), R"("\u003c")");
}

TEST(Write, MembersInByteOrderWhateverTheInsertionOrder) {
  Value o = Value::object();
  o.set("\xC3\xA9", Value::number("1"));
  o.set("b", Value::number("2"));
  o.set("B", Value::number("3"));
  o.set("a", Value::number("4"));
  o.set("aa", Value::number("5"));
  o.set("", Value::number("6"));
  // The output order ignores insertion order and follows key bytes.
  EXPECT_EQ(toPlainJSON(o), "{\"\":6,\"B\":3,\"a\":4,\"aa\":5,\"b\":2,\"\xC3\xA9\":1}");
}

// write appends to the given string. The first call uses default options, and the second turns
// HTML escaping and indenting off, so '<' stays bare.
TEST(Write, AppendsToTheGivenText) {
  std::string out = "prefix ";
  write(Value::array(), out);
  write(Value("<"), out, {.htmlEscape = false, .indent = false});
  EXPECT_EQ(out, "prefix []\"<\"");
}

// Raw text is emitted as it is, in every mode: the sealed blob keeps "iv" before "ct".
TEST(Write, RawIsVerbatim) {
  const std::string blob = R"({"iv":"AAAAAAAAAAAAAAAA","ct":"b+/="})";
  Value req = Value::object();
  req.set("version", Value::number("3"));
  req.set("blob", Value::raw(blob));
  req.set("list", Value::array()).push(Value::raw("[ 1,2 ]"));
  // The outer keys are sorted, but the Raw text keeps its own member order and spacing.
  EXPECT_EQ(toJSON(req), R"({"blob":)" + blob + R"(,"list":[[ 1,2 ]],"version":3})");
  EXPECT_EQ(toPlainJSON(req), toJSON(req));
  EXPECT_EQ(toIndentedJSON(req),
            "{\n \"blob\": " + blob + ",\n \"list\": [\n  [ 1,2 ]\n ],\n \"version\": 3\n}");
  EXPECT_EQ(toJSON(Value::raw(blob)), blob);
}

// Each nesting level adds one space, keys are followed by ": ", and empty containers stay on one
// line.
TEST(Write, Indented) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {R"({"a":1,"s":{"k":"v"}})", "{\n \"a\": 1,\n \"s\": {\n  \"k\": \"v\"\n }\n}"},
      {"[]", "[]"},
      {"7", "7"},
      {R"([[1,2],[],{},[{}]])", "[\n [\n  1,\n  2\n ],\n [],\n {},\n [\n  {}\n ]\n]"},
      {R"({"e":[],"o":{},"t":"<&>"})",
       "{\n \"e\": [],\n \"o\": {},\n \"t\": \"\\u003c\\u0026\\u003e\"\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto v = parse(c.in);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(toIndentedJSON(*v), c.want);
    // The indented output must parse back to an equal Value.
    const auto back = parse(c.want);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *v);
  }
}

// The shape of zeveru.json: the sealed blob is a string, so its quotes are escaped, and the
// members of "secrets" sit two spaces in.
TEST(Write, ConfigFileShape) {
  // These values only look like JSON; they are Strings, so every inner quote is escaped in the
  // output.
  Value secrets = Value::object();
  secrets.set("b@example.com", Value(R"({"iv":"AAAA","ct":"BB=="})"));
  secrets.set("a@example.com", Value(R"({"iv":"CCCC","ct":"DD=="})"));
  Value cfg = Value::object();
  cfg.set("server", Value("https://vault.example/<x>&"));
  cfg.set("email", Value("a@example.com"));
  cfg.set("token", Value(""));
  cfg.set("secrets", std::move(secrets));
  const std::string want =
      "{\n"
      " \"email\": \"a@example.com\",\n"
      " \"secrets\": {\n"
      "  \"a@example.com\": \"{\\\"iv\\\":\\\"CCCC\\\",\\\"ct\\\":\\\"DD==\\\"}\",\n"
      "  \"b@example.com\": \"{\\\"iv\\\":\\\"AAAA\\\",\\\"ct\\\":\\\"BB==\\\"}\"\n"
      " },\n"
      " \"server\": \"https://vault.example/\\u003cx\\u003e\\u0026\",\n"
      " \"token\": \"\"\n"
      "}";
  EXPECT_EQ(toIndentedJSON(cfg), want);
}

// Writing canonical text and reading it back is the identity, in every mode.
TEST(Write, RoundTrips) {
  const std::string canonical[] = {
      R"({"a":[1.50,-0,1e5,12345678901234567890],"b":{"c":[[],{}],"d":"\u003c\u2028\u0000"},"e":null})",
      R"([true,false,"\"\\\b\f\n\r\t\u001f",{"":""}])",
      "\"\xF0\x9F\x98\x80\xC3\xA9\"",
  };
  for (const std::string& text : canonical) {
    SCOPED_TRACE(text);
    const auto v = parse(text);
    ASSERT_TRUE(v.has_value());
    // toJSON must reproduce the canonical text byte for byte. The other two modes only need to
    // parse back to an equal Value.
    EXPECT_EQ(toJSON(*v), text);
    for (const std::string& again : {toPlainJSON(*v), toIndentedJSON(*v)}) {
      const auto w = parse(again);
      ASSERT_TRUE(w.has_value());
      EXPECT_EQ(*w, *v);
    }
  }
}

}  // namespace
}  // namespace rz::json
