/*
 * Checks the query and request-target parsers with table-driven cases: Query::parse with get and
 * has for form-style decoding, and parseTarget for origin, absolute and asterisk forms as well as
 * rejected inputs.
 */
#include "web/url.h"

#include <gtest/gtest.h>

namespace rz::web {
namespace {

TEST(Query, FollowsFormDecodingRules) {
  struct Case {
    const char* raw;
    const char* key;
    const char* want;
    bool has;
  } cases[] = {
      {"t=abc", "t", "abc", true},
      {"t=a+b%20c", "t", "a b c", true},         // "+" and %20 both a space
      {"t=first&t=second", "t", "first", true},  // first value counts
      {"x=1&t", "t", "", true},                  // no "=": empty value
      {"t=%zz&t=good", "t", "good", true},       // bad escape skips only its pair
      {"t=%4", "t", "", false},                  // truncated escape
      {"t=a;b&t=c", "t", "c", true},             // ";" skips the pair
      {"a=1;t=2", "t", "", false},
      {"&&t=x&&", "t", "x", true},
      {"%74=encoded-key", "t", "encoded-key", true},
      {"T=upper", "t", "", false},  // keys are case-sensitive
      {"", "t", "", false},
  };
  // get gives an empty string for a missing key, so has tells "x=1&t" (present, empty) from "t=%4"
  // (absent).
  for (const auto& c : cases) {
    Query q = Query::parse(c.raw);
    EXPECT_EQ(q.get(c.key), c.want) << c.raw;
    EXPECT_EQ(q.has(c.key), c.has) << c.raw;
  }
}

// The path is percent-decoded and the query stays raw. In absolute form the scheme matches in any
// case, the authority starts after the last '@', and a missing path stays empty.
TEST(Target, SplitsTheForms) {
  struct Case {
    const char* target;
    const char* path;
    const char* query;
    const char* authority;
  } cases[] = {
      {"/", "/", "", ""},
      {"/api/%63md?x=%41", "/api/cmd", "x=%41", ""},  // query stays raw
      {"/a+b", "/a+b", "", ""},                       // "+" is no space in a path
      {"/a?b?c", "/a", "b?c", ""},
      {"//x/y", "//x/y", "", ""},
      {"*", "*", "", ""},
      {"http://127.0.0.1:8080/api/state?t=1", "/api/state", "t=1", "127.0.0.1:8080"},
      {"http://user:pw@evil@127.0.0.1:9/", "/", "", "127.0.0.1:9"},
      {"HTTP://h", "", "", "h"},
      {"http://h?q", "", "q", "h"},
  };
  for (const auto& c : cases) {
    auto t = parseTarget(c.target);
    ASSERT_TRUE(t) << c.target;
    EXPECT_EQ(t->path, c.path) << c.target;
    EXPECT_EQ(t->rawQuery, c.query) << c.target;
    EXPECT_EQ(t->authority, c.authority) << c.target;
  }
}

// Rejected inputs include an empty target, a relative path, an authority alone, a scheme starting
// with a digit, truncated or non-hex escapes, and a scheme without "//".
TEST(Target, RejectsOtherFormsAndBadEscapes) {
  for (const char* bad :
       {"", "api/state", "127.0.0.1:80", "1http://h/", "/%", "/%2", "/%g0", "http:/x"}) {
    EXPECT_FALSE(parseTarget(bad)) << bad;
  }
}

}  // namespace
}  // namespace rz::web
