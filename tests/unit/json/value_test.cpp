/*
 * Tests the JSON Value type through its public factories (number, array, object, raw) and the
 * accessors kind, text, boolean, size and find. Object members stay sorted by raw key bytes, and
 * arrays shift their elements down on erase. Copies are deep and a moved-from value is left Null.
 * Equality looks at kind and exact text. Trees a million levels deep are destroyed, copied,
 * compared and written without overflowing the stack. sampleTree and deepArrays build fresh
 * fixtures for each test that uses them, so no state is shared between tests.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json.h"
#include "unit/json/print.h"

namespace rz::json {
namespace {

// A plain-text integer or boolean would silently turn into a JSON boolean.
static_assert(!std::is_constructible_v<Value, int>);
// A double is refused too, so a number can only enter through Value::number and keeps its literal
// text.
static_assert(!std::is_constructible_v<Value, double>);
// A pointer to a Value must not be accepted either; const char* is the only pointer that builds a
// Value.
static_assert(!std::is_constructible_v<Value, const Value*>);
// A const char* makes a String, and the "null char*" case below shows that a null pointer gives an
// empty String.
static_assert(std::is_constructible_v<Value, const char*>);
// The move tests rely on this, and they also require the moved-from value to end up Null.
static_assert(std::is_nothrow_move_constructible_v<Value>);

// Each case gives the kind, text and boolean it expects. Every container accessor must answer
// "empty" for scalars and for empty containers alike.
TEST(Value, KindsAndAccessors) {
  struct Case {
    const char* name;
    Value v;
    Kind kind;
    std::string_view text;
    bool boolean;
  };
  // 40 bytes is well past the 14 to 17 byte range that the next test treats as the inline limit.
  const std::string longText(40, 'x');
  const Case cases[] = {
      {"default", Value(), Kind::Null, "", false},
      {"nullptr", Value(nullptr), Kind::Null, "", false},
      {"true", Value(true), Kind::Bool, "", true},
      {"false", Value(false), Kind::Bool, "", false},
      {"empty string", Value(""), Kind::String, "", false},
      {"string", Value("abc"), Kind::String, "abc", false},
      {"long string", Value(longText), Kind::String, longText, false},
      {"null char*", Value(static_cast<const char*>(nullptr)), Kind::String, "", false},
      {"1.50", Value::number("1.50"), Kind::Number, "1.50", false},
      {"-0", Value::number("-0"), Kind::Number, "-0", false},
      {"1e5", Value::number("1e5"), Kind::Number, "1e5", false},
      {"20 digits", Value::number("12345678901234567890"), Kind::Number, "12345678901234567890",
       false},
      {"int64 min", Value::number(std::numeric_limits<std::int64_t>::min()), Kind::Number,
       "-9223372036854775808", false},
      {"int64 0", Value::number(std::int64_t{0}), Kind::Number, "0", false},
      {"array", Value::array(), Kind::Array, "", false},
      {"object", Value::object(), Kind::Object, "", false},
      {"raw", Value::raw(R"({"iv":"a","ct":"b"})"), Kind::Raw, "", false},
  };
  // text() is empty for Null, Bool, Array, Object and Raw; only String and Number expose their
  // bytes. An int64 number keeps its exact decimal form, for example the minimum becomes
  // "-9223372036854775808".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.v.kind(), c.kind);
    EXPECT_EQ(c.v.text(), c.text);
    EXPECT_EQ(c.v.boolean(), c.boolean);
    // size() is 0 for every case here, scalar or empty container.
    EXPECT_EQ(c.v.size(), 0u);
    EXPECT_EQ(c.v.isNull(), c.kind == Kind::Null);
    EXPECT_EQ(c.v.isBool(), c.kind == Kind::Bool);
    EXPECT_EQ(c.v.isNumber(), c.kind == Kind::Number);
    EXPECT_EQ(c.v.isString(), c.kind == Kind::String);
    EXPECT_EQ(c.v.isArray(), c.kind == Kind::Array);
    EXPECT_EQ(c.v.isObject(), c.kind == Kind::Object);
    // find on a non-object gives nullptr rather than failing.
    EXPECT_EQ(c.v.find("a"), nullptr);
    EXPECT_EQ(c.v.members(), c.v.membersEnd());
    EXPECT_EQ(c.v.begin(), c.v.end());
  }
}

// Texts around the inline limit, with embedded NUL and high bytes, survive copy and move.
TEST(Value, TextLengthsAroundInlineLimit) {
  // 14 to 17 sit on either side of the inline limit, while 0 and 100 are the two extremes.
  for (std::size_t len : {0, 1, 14, 15, 16, 17, 100}) {
    std::string s;
    // Whenever i % 3 == 0 the byte is NUL; otherwise it is 0xC0 + i % 7, so i = 1 gives 0xC1.
    // Length must therefore be counted, never found by a terminator.
    for (std::size_t i = 0; i < len; ++i) s += static_cast<char>(i % 3 == 0 ? 0 : 0xC0 + i % 7);
    SCOPED_TRACE(len);
    Value v(s);
    EXPECT_EQ(v.text(), s);
    Value copy(v);
    EXPECT_EQ(copy.text(), s);
    Value moved(std::move(copy));
    EXPECT_EQ(moved.text(), s);
    // A moved-from value is Null, not an empty String.
    EXPECT_TRUE(copy.isNull());  // NOLINT(bugprone-use-after-move): moved-from is null
    // A run of len + 1 sevens checks that Number text is copied the same way at every length from
    // 1 to 101.
    Value num = Value::number(std::string(len + 1, '7'));
    EXPECT_EQ(Value(num).text(), std::string(len + 1, '7'));
  }
}

// Walks members() up to membersEnd() as a contiguous Member array, so the keys come back in
// storage order.
std::vector<std::string> keysOf(const Value& obj) {
  std::vector<std::string> keys;
  for (const Member* m = obj.members(); m != obj.membersEnd(); ++m) keys.emplace_back(m->key());
  return keys;
}

TEST(Value, ObjectMembersStayInByteOrder) {
  Value o = Value::object();
  // The keys include the empty key, a two-byte UTF-8 key, a control byte, an uppercase letter and
  // a prefix of another key.
  for (const char* k : {"b", "a", "\xC3\xA9", "B", "", "ab", "a\x01", "~", "aa"}) {
    o.set(k, Value(std::string("v") + k));
  }
  // Order is plain unsigned byte comparison. "" comes first, 'B' (0x42) before 'a', "a" before its
  // extension "a\x01", and '~' (0x7E) before 0xC3.
  const std::vector<std::string> want = {"", "B", "a", "a\x01", "aa", "ab", "b", "~", "\xC3\xA9"};
  EXPECT_EQ(keysOf(o), want);
  EXPECT_EQ(o.size(), want.size());
  for (const std::string& k : want) {
    ASSERT_NE(o.find(k), nullptr) << k;
    EXPECT_EQ(o.find(k)->text(), "v" + k);
  }
  EXPECT_EQ(o.find("c"), nullptr);
  // "a\x02" would sort between "a\x01" and "aa", so the lookup must not settle on a neighbour.
  EXPECT_EQ(o.find("a\x02"), nullptr);
}

TEST(Value, ObjectSetReplacesAndRemove) {
  Value o = Value::object();
  // set returns a reference to the stored member, so it can be used straight away.
  Value& stored = o.set("k", Value("one"));
  EXPECT_EQ(stored.text(), "one");
  // Pushing onto the new Number turns that member into a one-element array, while the object still
  // has one key.
  o.set("k", Value::number("2")).push(Value(true));  // set returns the stored value
  EXPECT_EQ(o.size(), 1u);
  ASSERT_TRUE(o.find("k")->isArray());
  EXPECT_TRUE((*o.find("k"))[0].boolean());

  // Many members: growth keeps every value in place.
  for (int i = 0; i < 300; ++i) o.set("m" + std::to_string(1000 - i), Value::number(i));
  // 301 is "k" plus the 300 "m" keys. i = 0 stores m1000 = 0 and i = 299 stores m701 = 299.
  EXPECT_EQ(o.size(), 301u);
  EXPECT_EQ(o.find("m1000")->text(), "0");
  EXPECT_EQ(o.find("m701")->text(), "299");

  EXPECT_TRUE(o.remove("k"));
  // Removing a key that is already gone returns false.
  EXPECT_FALSE(o.remove("k"));
  EXPECT_TRUE(o.remove("m701"));
  EXPECT_TRUE(o.remove("m1000"));
  EXPECT_EQ(o.size(), 298u);
  // In byte order "m1000" sorts first ('1' < '7'), so once it and m701 are removed the front is
  // m702.
  EXPECT_EQ(keysOf(o).front(), "m702");
  EXPECT_EQ(keysOf(o).back(), "m999");
  // m850 came from i = 150.
  EXPECT_EQ(o.find("m850")->text(), "150");
}

// set on a String turns it into an object. push on an object throws away its members and starts an
// array of one.
TEST(Value, SetOrPushOnAnotherKindStartsAFreshContainer) {
  Value v("text");
  v.set("a", Value(true));
  EXPECT_TRUE(v.isObject());
  EXPECT_EQ(v.size(), 1u);
  Value w = Value::object();
  w.set("x", Value(true));
  w.push(Value("e"));
  EXPECT_TRUE(w.isArray());
  EXPECT_EQ(w.size(), 1u);
  // remove on a non-object changes nothing and returns false.
  EXPECT_FALSE(Value("text").remove("a"));
}

TEST(Value, ArrayPushEraseAndIterate) {
  Value a = Value::array();
  for (int i = 0; i < 100; ++i) a.push(Value("element number " + std::to_string(i)));
  ASSERT_EQ(a.size(), 100u);
  // Each erase shifts the later elements down. After erasing index 0, "element number 99" sits at
  // 98, so the next call removes the last element.
  a.erase(0);
  a.erase(98);  // the last one
  // Index 50 now holds "element number 51".
  a.erase(50);
  a.erase(500);  // out of range: nothing happens
  ASSERT_EQ(a.size(), 97u);
  std::vector<std::string> got;
  for (const Value& e : std::as_const(a)) got.emplace_back(e.text());
  EXPECT_EQ(got.front(), "element number 1");
  // got[49] is 50 and got[50] is 52, because 51 was erased.
  EXPECT_EQ(got[49], "element number 50");
  EXPECT_EQ(got[50], "element number 52");
  EXPECT_EQ(got.back(), "element number 98");
  // Non-const operator[] returns a reference that can be assigned a value of another kind.
  a[0] = Value::number("5");
  EXPECT_EQ(std::as_const(a)[0].text(), "5");
  while (a.size() > 0) a.erase(0);
  // An array emptied by erase still accepts pushes.
  a.push(Value(false));
  EXPECT_EQ(a.size(), 1u);
}

// Builds a two-level object that holds every kind: a string, an array, a bool, a number, a null,
// an empty object and a Raw element.
Value sampleTree() {
  Value entry = Value::object();
  entry.set("id", Value("0f8fad5b-d9cb-469f-a165-70867728950e"));
  // set returns the stored array, so the push goes into the tree rather than into a temporary.
  entry.set("apps", Value::array()).push(Value("notepad.exe"));
  entry.set("fav", Value(false));
  entry.set("n", Value::number("1.50"));
  entry.set("nothing", Value());
  Value doc = Value::object();
  doc.set("entries", Value::array()).push(entry);
  // find returns a mutable pointer, which lets the entries array grow after it was stored.
  doc.find("entries")->push(Value::raw("[1]"));
  doc.set("settings", Value::object());
  return doc;
}

TEST(Value, CopyIsDeepMoveLeavesNull) {
  const Value original = sampleTree();
  Value copy = original;
  EXPECT_EQ(copy, original);
  (*copy.find("entries"))[0].find("apps")->push(Value("other.exe"));
  (*copy.find("entries"))[0].set("id", Value("changed"));
  // Changing the nested array and the id in the copy must not reach the original; the next two
  // lines check this.
  EXPECT_NE(copy, original);
  EXPECT_EQ(textOf((*original.find("entries"))[0], "id"), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ((*original.find("entries"))[0].find("apps")->size(), 1u);

  Value moved = std::move(copy);
  EXPECT_TRUE(copy.isNull());  // NOLINT(bugprone-use-after-move)
  // The entries array holds the entry and the Raw element.
  EXPECT_EQ(moved.find("entries")->size(), 2u);
}

TEST(Value, AssignFromOwnPartsAndSelf) {
  Value v = sampleTree();
  const Value expected = (*v.find("entries"))[0];
  Value w = v;
  // The source is a child of the value being replaced, so it must be taken before the old tree is
  // released.
  v = *v.find("entries");  // copy of a child into its ancestor
  EXPECT_EQ(v[0], expected);
  // The same holds when a descendant is moved into its own ancestor.
  w = std::move((*w.find("entries"))[0]);  // move of a descendant
  EXPECT_EQ(w, expected);
  Value& self = w;
  // Copy- and move-assignment to itself leave the value unchanged.
  w = self;
  EXPECT_EQ(w, expected);
  w = std::move(self);
  EXPECT_EQ(w, expected);
}

// Equality depends on kind and exact text. "1" differs from "1.0", a Raw differs from a String
// with the same bytes, and an empty array differs from an empty object. Each case is checked both
// ways round.
TEST(Value, Equality) {
  auto arr = [](std::initializer_list<Value> items) {
    Value a = Value::array();
    for (const Value& i : items) a.push(i);
    return a;
  };
  auto obj = [](std::string_view k, Value v) {
    Value o = Value::object();
    o.set(k, std::move(v));
    return o;
  };
  struct Case {
    const char* name;
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {"nulls", Value(), Value(nullptr), true},
      {"null vs false", Value(), Value(false), false},
      {"bools", Value(true), Value(true), true},
      {"bools differ", Value(true), Value(false), false},
      {"number literals", Value::number("1.0"), Value::number("1.0"), true},
      {"1 vs 1.0", Value::number("1"), Value::number("1.0"), false},
      {"number vs string", Value::number("1"), Value("1"), false},
      {"raw vs string", Value::raw("\"a\""), Value("\"a\""), false},
      {"long strings", Value(std::string(50, 'q')), Value(std::string(50, 'q')), true},
      {"long strings differ", Value(std::string(50, 'q')), Value(std::string(49, 'q')), false},
      {"empty array vs object", Value::array(), Value::object(), false},
      {"arrays", arr({Value(1 == 1), Value("x")}), arr({Value(true), Value("x")}), true},
      {"array order", arr({Value("a"), Value("b")}), arr({Value("b"), Value("a")}), false},
      {"array length", arr({Value("a")}), arr({Value("a"), Value("a")}), false},
      {"keys differ", obj("a", Value()), obj("b", Value()), false},
      {"nested", obj("a", arr({obj("b", Value::number("2"))})),
       obj("a", arr({obj("b", Value::number("2"))})), true},
      {"nested differ", obj("a", arr({obj("b", Value::number("2"))})),
       obj("a", arr({obj("b", Value::number("3"))})), false},
      {"emptied array keeps no elements",
       [&arr] {
         // An array emptied by erase must equal a fresh empty array.
         Value a = arr({Value("gone")});
         a.erase(0);
         return a;
       }(),
       Value::array(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

// Nests depth + 1 arrays with the empty one innermost; depth 2 gives [[[]]].
Value deepArrays(int depth) {
  Value v = Value::array();
  for (int i = 0; i < depth; ++i) {
    Value outer = Value::array();
    // Moving the chain into each new outer array keeps the build linear in depth.
    outer.push(std::move(v));
    v = std::move(outer);
  }
  return v;
}

// Destruction walks without the native stack, however deep the tree.
TEST(Value, MillionDeepTreeDestroys) {
  { Value v = deepArrays(1'000'000); }
  // Alternates object and array wrappers 100 000 times. Even steps add a heap-sized string next to
  // the nested object.
  Value mixed = Value::object();
  for (int i = 0; i < 100'000; ++i) {
    Value outer = Value::object();
    outer.set("k", std::move(mixed));
    if (i % 2 == 0) {
      Value a = Value::array();
      a.push(Value("a long enough string to live on the heap"));
      a.push(std::move(outer));
      mixed = std::move(a);
    } else {
      mixed = std::move(outer);
    }
  }
  // Assigning Null destroys the whole mixed tree in place.
  mixed = Value();
  EXPECT_TRUE(mixed.isNull());
}

// So do copy, comparison and writing: far deeper than a recursive walk could go.
TEST(Value, DeepTreeCopiesComparesAndWrites) {
  // 200 000 levels, far deeper than a recursive walk could go.
  constexpr int kDepth = 200'000;
  const Value v = deepArrays(kDepth);
  Value copy = v;
  EXPECT_EQ(copy, v);
  (*copy.begin()->begin()).push(Value());
  // One extra null pushed two levels down makes the copy differ.
  EXPECT_NE(copy, v);
  const std::string out = toJSON(v);
  // Depth 200 000 gives 200 001 arrays: that many '[' followed by as many ']'.
  EXPECT_EQ(out, std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));
}

// textOf returns text only for Strings; numbers, bools, null, arrays and missing keys give "".
// isTrue holds only for a Bool true found under the key in an object.
TEST(Value, TextOfAndIsTrue) {
  Value o = Value::object();
  o.set("s", Value("text"));
  o.set("n", Value::number("5"));
  o.set("t", Value(true));
  o.set("f", Value(false));
  o.set("z", Value());
  o.set("a", Value::array());
  o.set("ts", Value("true"));
  for (const char* k : {"n", "t", "f", "z", "a", "missing"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(textOf(o, k), "");
    EXPECT_EQ(textOf(o.find(k)), "");
  }
  EXPECT_EQ(textOf(o, "s"), "text");
  EXPECT_EQ(textOf(*o.find("s")), "text");
  EXPECT_EQ(textOf(nullptr), "");
  EXPECT_EQ(textOf(Value("x"), "s"), "");  // not an object

  EXPECT_TRUE(isTrue(o, "t"));
  // The String "true" is not a Bool, so isTrue rejects it.
  for (const char* k : {"f", "ts", "n", "z", "missing"}) EXPECT_FALSE(isTrue(o, k)) << k;
  EXPECT_FALSE(isTrue(Value(true), "t"));
}

}  // namespace
}  // namespace rz::json
