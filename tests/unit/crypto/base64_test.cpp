#include "crypto/base64.h"

#include <gtest/gtest.h>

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

TEST(Base64, IgnoresBitsBelowTheLastByte) {
  // "Zh==" carries bits beyond the one byte it encodes; they are dropped, not rejected.
  auto d = base64Decode("Zh==");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, "f");
}

}  // namespace
}  // namespace rz::crypto
