#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace rz::crypto {
namespace {

// RFC 4648, section 10.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(plain), encoded);
    auto d = base64Decode(encoded);
    ASSERT_TRUE(d) << encoded;
    EXPECT_EQ(*d, plain);
  }
}

TEST(Base64, RoundTripsEveryByteAtEveryTailLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t len : {253u, 254u, 255u, 256u}) {
    std::string in = all.substr(256 - len);
    std::string enc = base64Encode(in);
    EXPECT_EQ(enc.size(), (len + 2) / 3 * 4);
    auto d = base64Decode(enc);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, in);
  }
  EXPECT_EQ(base64Encode("\xfb\xff\xbf"), "+/+/");
}

TEST(Base64, InPlaceEncodingMatchesCopyingEncoding) {
  for (std::size_t len = 0; len < 40; ++len) {
    std::string in;
    for (std::size_t i = 0; i < len; ++i) in.push_back(static_cast<char>(i * 97 + 13));
    const std::string want = base64Encode(in);

    std::string spacious = in;
    spacious.reserve(len * 2 + 8);  // expands inside its own storage
    const char* storage = spacious.data();
    base64EncodeInPlace(spacious);
    EXPECT_EQ(spacious, want) << len;
    EXPECT_EQ(spacious.data(), storage) << len;

    std::string tight = in;
    tight.shrink_to_fit();
    base64EncodeInPlace(tight);
    EXPECT_EQ(tight, want) << len;
  }
}

TEST(Base64, DecodeErrorsNameTheOffendingByte) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"abc!", 3},                    // character outside the alphabet
      {"ab$d", 2},                    //
      {"Zm9vYmFy-A==", 8}, {"a", 0},  // short final group
      {"abc", 0},                     //
      {"abcde", 4},                   //
      {"=abc", 0},                    // padding too early
      {"a===", 1},                    //
      {"ab=c", 2},                    // half a "==" pair
      {"ab=", 3},                     // missing second "="
      {"ab==cd", 4},                  // data after the padding
      {"Zm8=Zm8=", 4},                //
      {"Zm 9v", 2},                   // white space is not skipped
      {"Zm9v\n", 4},                  // neither are line breaks by default
      {"Zm\x80v", 2},
  };
  for (const auto& [text, offset] : cases) {
    auto r = base64Decode(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().text(), "illegal base64 data at input byte " + std::to_string(offset))
        << text;
  }
}

TEST(Base64, SkipsLineBreaksOnlyWhenAsked) {
  const char* text = "Zm9v\r\nYmE=\n";
  auto d = base64Decode(text, true);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, "fooba");
  auto inPadding = base64Decode("Zg=\n=\r\n", true);
  ASSERT_TRUE(inPadding);
  EXPECT_EQ(*inPadding, "f");
  auto onlyBreaks = base64Decode("\r\n", true);
  ASSERT_TRUE(onlyBreaks);
  EXPECT_EQ(*onlyBreaks, "");

  EXPECT_FALSE(base64Decode(text, false));
  // Other characters stay illegal while line breaks are skipped; offsets count the breaks.
  auto bad = base64Decode("Zm9v\nYm\tE=", true);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "illegal base64 data at input byte 7");
}

// Long texts go through the 32-character path where the processor has it: every length of a
// run of pseudo-random bytes, with and without line breaks every 76 characters, and every
// character outside the alphabet at every position of a 32-character block.
TEST(Base64, LongTextsDecodeExactlyAndFailAtTheOffendingByte) {
  std::string bytes;
  std::uint32_t x = 12345;
  for (int i = 0; i < 400; ++i) {
    x = x * 1103515245 + 12345;
    bytes.push_back(static_cast<char>(x >> 23));
  }
  for (std::size_t len = 0; len <= bytes.size(); ++len) {
    const std::string plain = bytes.substr(0, len);
    const std::string text = base64Encode(plain);
    auto d = base64Decode(text);
    ASSERT_TRUE(d) << len;
    ASSERT_EQ(*d, plain) << len;
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
    auto w = base64Decode(wrapped, true);
    ASSERT_TRUE(w) << len;
    ASSERT_EQ(*w, plain) << len;
  }

  const std::string text = base64Encode(bytes.substr(0, 96));  // 128 characters, no padding
  for (int c = 0; c < 256; ++c) {
    const bool inAlphabet = std::isalnum(c) || c == '+' || c == '/';
    if (inAlphabet && c < 0x80) continue;
    for (std::size_t at = 32; at < 64; ++at) {
      std::string bad = text;
      bad[at] = static_cast<char>(c);
      auto r = base64Decode(bad);
      ASSERT_FALSE(r) << c << " at " << at;
      // A "=" that ends a group is fine padding: the error is the data after it.
      const std::size_t offset = c == '=' && at % 4 == 3 ? at + 1 : at;
      ASSERT_EQ(r.error().text(), "illegal base64 data at input byte " + std::to_string(offset))
          << c << " at " << at;
    }
  }
}

TEST(Base64, IgnoresBitsBelowTheLastByte) {
  // "Zh==" carries bits beyond the one byte it encodes; they are dropped, not rejected.
  auto d = base64Decode("Zh==");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, "f");
}

}  // namespace
}  // namespace rz::crypto
