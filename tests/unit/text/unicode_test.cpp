#include "text/unicode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rz::text {
namespace {

// Printable form of bytes, so a failing case shows what went wrong.
std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

struct CaseCase {
  const char* name;
  std::string in;
  std::string lower;
  std::string upper;
};

TEST(UnicodeCase, WholeTexts) {
  const std::vector<CaseCase> cases = {
      {"empty", "", "", ""},
      {"ascii", "Notepad.EXE 09 @[`{", "notepad.exe 09 @[`{", "NOTEPAD.EXE 09 @[`{"},
      {"latin1",
       "\xC3\x89"
       "cole \xC3\xA9t\xC3\xA9",
       "\xC3\xA9"
       "cole \xC3\xA9t\xC3\xA9",
       "\xC3\x89"
       "COLE \xC3\x89T\xC3\x89"},
      // y with diaeresis: its capital lies outside Latin-1 (U+0178).
      {"y diaeresis", "\xC3\xBF", "\xC3\xBF", "\xC5\xB8"},
      // Final sigma upper-cases to capital sigma; capital sigma lower-cases to the medial form.
      {"final sigma", "\xCF\x82", "\xCF\x82", "\xCE\xA3"},
      {"capital sigma", "\xCE\xA3", "\xCF\x83", "\xCE\xA3"},
      {"dotless i", "\xC4\xB1", "\xC4\xB1", "I"},
      // Capital I with dot: the simple mapping is plain i, one byte shorter.
      {"dotted capital I", "\xC4\xB0", "i", "\xC4\xB0"},
      // Sharp s has no simple capital; capital sharp s lower-cases to it.
      {"sharp s", "\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},
      {"capital sharp s", "\xE1\xBA\x9E", "\xC3\x9F", "\xE1\xBA\x9E"},
      {"long s", "\xC5\xBF", "\xC5\xBF", "S"},
      {"kelvin sign", "\xE2\x84\xAA", "k", "\xE2\x84\xAA"},
      // Title-case digraph: both directions move away from it.
      {"dz digraph", "\xC7\x85", "\xC7\x86", "\xC7\x84"},
      // Alternating upper/lower pairs (Latin Extended-A): A with macron and its small form.
      {"alternating pair", "\xC4\x80\xC4\x81", "\xC4\x81\xC4\x81", "\xC4\x80\xC4\x80"},
      // Cherokee: capitals U+13A0, small letters U+AB70 (and U+13F8 -> U+13F0).
      {"cherokee", "\xE1\x8E\xA0\xEA\xAD\xB0\xE1\x8F\xB8", "\xEA\xAD\xB0\xEA\xAD\xB0\xE1\x8F\xB8",
       "\xE1\x8E\xA0\xE1\x8E\xA0\xE1\x8F\xB0"},
      // Deseret, above U+FFFF: U+10400 <-> U+10428.
      {"deseret", "\xF0\x90\x90\x80\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8\xF0\x90\x90\xA8",
       "\xF0\x90\x90\x80\xF0\x90\x90\x80"},
      {"no case", "\xE4\xB8\xAD\xF0\x9F\x98\x80 1", "\xE4\xB8\xAD\xF0\x9F\x98\x80 1",
       "\xE4\xB8\xAD\xF0\x9F\x98\x80 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(toLower(c.in)), hex(c.lower)) << c.name;
    EXPECT_EQ(hex(toUpper(c.in)), hex(c.upper)) << c.name;
  }
}

TEST(UnicodeCase, InvalidBytesBecomeReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A\x80"
       "B",
       "a" + r + "b"},  // lone continuation byte
      {"\xC3", r},      // truncated two-byte sequence
      {"\xC3"
       "A",
       r + "a"},                                 // lead byte followed by ASCII
      {"\xE2\x82", r + r},                       // truncated three-byte sequence
      {"\xC0\x80", r + r},                       // overlong NUL
      {"\xC1\xBF", r + r},                       // overlong two-byte form
      {"\xE0\x80\xAF", r + r + r},               // overlong three-byte form
      {"\xF0\x80\x80\xAF", r + r + r + r},       // overlong four-byte form
      {"\xED\xA0\x80", r + r + r},               // encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
      {"\xF5\x80", r + r},                       // byte never used in UTF-8
      {"\xFF\xC3\x89", r + "\xC3\xA9"},          // resynchronises on the next lead byte
      {"\xEF\xBF\xBD", r},                       // a real U+FFFD stays
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF is valid
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(hex(toLower(in)), hex(want)) << hex(in);
    // Upper-casing the same bytes replaces them the same way (ASCII aside).
    EXPECT_EQ(hex(toLower(toUpper(in))), hex(want)) << hex(in);
  }
}

TEST(UnicodeDecode, ValidBoundariesAndInvalidForms) {
  struct DecodeCase {
    std::string in;
    char32_t cp;
    std::size_t advance;
  };
  const std::vector<DecodeCase> cases = {
      {std::string("\0", 1), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", kReplacement, 1},
      {"\xC2", kReplacement, 1},
      {"\xC2\xC0", kReplacement, 1},
      {"\xE0\x9F\xBF", kReplacement, 1},
      {"\xED\xBF\xBF", kReplacement, 1},
      {"\xE1\x80\x41", kReplacement, 1},
      {"\xF0\x8F\xBF\xBF", kReplacement, 1},
      {"\xF1\x80\x80", kReplacement, 1},
      {"\xF1\x80\x80\xC0", kReplacement, 1},
      {"\xF8\x88\x80\x80\x80", kReplacement, 1},
  };
  for (const auto& c : cases) {
    // Decode inside a longer text so the check also covers reading from the middle.
    const std::string text = "x" + c.in + "y";
    std::size_t pos = 1;
    EXPECT_EQ(decodeUtf8(text, pos), c.cp) << hex(c.in);
    EXPECT_EQ(pos, 1 + c.advance) << hex(c.in);
  }
  std::size_t end = 3;
  EXPECT_EQ(decodeUtf8("abc", end), kReplacement);
  EXPECT_EQ(end, 3u);
}

TEST(UnicodeEncode, AppendUtf8) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [cp, want] : cases) {
    std::string out = "<";
    appendUtf8(out, cp);
    EXPECT_EQ(hex(out), hex("<" + want)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(UnicodeSpace, WhiteSpaceProperty) {
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                      0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(isWhiteSpace(cp)) << std::hex << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0x1FFF, 0x200B, 0x202A,
                      0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF}) {
    EXPECT_FALSE(isWhiteSpace(cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(UnicodeSpace, TrimSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0"
       "x\xC2\x85",
       "x"},                                                       // U+00A0 and U+0085
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},                          // U+3000 and U+2028
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is the byte order mark
      {" \x80 ", "\x80"},                                          // invalid bytes stay as they are
      {" \xC2", "\xC2"},     // a truncated U+00A0 is not white space
      {"\xA0 x", "\xA0 x"},  // nor is its second byte alone
      {"\xE3\x80\x80\xE3\x80 ", "\xE3\x80"},
      {"\xFFx\xE3\x80\x80", "\xFFx"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(hex(trimSpace(in)), hex(want)) << hex(in);
  }
}

TEST(UnicodeUtf16, RoundTripsAndReplacements) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF4\x8F\xBF\xBF";
  const std::u16string units = u"a\u00E9\u20AC\U0001F600\U0001F44D\U0010FFFF";
  EXPECT_EQ(utf8ToUtf16(text), units);
  EXPECT_EQ(utf16ToUtf8(units), text);
  EXPECT_EQ(utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));

  EXPECT_EQ(utf8ToUtf16("x\xED\xA0\x80y\xC3"), u"x\uFFFD\uFFFD\uFFFDy\uFFFD");

  const std::u16string hi(1, char16_t{0xD83D});
  const std::u16string lo(1, char16_t{0xDE00});
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::u16string, std::string>> bad = {
      {hi, r},                                 // high surrogate at the end
      {lo, r},                                 // lone low surrogate
      {hi + u"a", r + "a"},                    // high surrogate before a non-surrogate
      {lo + hi, r + r},                        // pair in the wrong order
      {hi + hi + lo, r + "\xF0\x9F\x98\x80"},  // the second high surrogate pairs up
  };
  for (const auto& [in, want] : bad) {
    EXPECT_EQ(hex(utf16ToUtf8(in)), hex(want)) << in.size();
  }
}

// Every code point against an independent reading of UnicodeData.txt, so that no run of the
// compressed tables maps a code point it should not (or misses one it should).
TEST(UnicodeCase, AgreesWithUnicodeDataForEveryCodePoint) {
  std::ifstream in(RZ_UNICODE_DATA_PATH);
  ASSERT_TRUE(in) << "cannot read " << RZ_UNICODE_DATA_PATH;
  std::vector<char32_t> lower(0x110000), upper(0x110000);
  for (char32_t cp = 0; cp < 0x110000; ++cp) lower[cp] = upper[cp] = cp;
  std::string line;
  std::size_t mapped = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string field; std::getline(ss, field, ';');) f.push_back(field);
    if (f.size() < 14) continue;
    const auto cp = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    if (!f[12].empty()) upper[cp] = static_cast<char32_t>(std::stoul(f[12], nullptr, 16)), ++mapped;
    if (!f[13].empty()) lower[cp] = static_cast<char32_t>(std::stoul(f[13], nullptr, 16)), ++mapped;
  }
  ASSERT_GT(mapped, 2000u);
  std::size_t wrong = 0;
  for (char32_t cp = 0; cp < 0x110000 && wrong < 10; ++cp) {
    if (simpleLower(cp) != lower[cp] || simpleUpper(cp) != upper[cp]) {
      ++wrong;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": lower "
                    << static_cast<unsigned>(simpleLower(cp)) << " upper "
                    << static_cast<unsigned>(simpleUpper(cp));
    }
  }
}

}  // namespace
}  // namespace rz::text
