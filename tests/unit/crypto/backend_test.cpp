/*
 * Tests of the crypto backend with known-answer vectors and edge cases. They cover
 * PBKDF2-HMAC-SHA256, SHA-256, AES-256-GCM with a 12-byte nonce and a 16-byte tag appended to the
 * ciphertext, random bytes and memory wiping. The backend is picked per platform at build time,
 * CNG on Windows and OpenSSL elsewhere, and both must give the same outputs. hex and unhex convert
 * between bytes and the lowercase hex text used for comparison.
 */
#include "crypto/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hex.h"

namespace rz::crypto {
namespace {

using testing::hex;
using testing::unhex;

// The name is printed and recorded in the report so each run shows which backend was tested.
TEST(Backend, NameMatchesPlatform) {
  ::testing::Test::RecordProperty("crypto_backend", std::string(backendName()));
  std::printf("crypto backend: %s\n", std::string(backendName()).c_str());
#ifdef _WIN32
  EXPECT_EQ(backendName(), "CNG");
#else
  EXPECT_EQ(backendName(), "OpenSSL");
#endif
}

// One known-answer case; hex64 is the 64-byte output written as 128 hex digits.
struct Pbkdf2Case {
  const char* password;
  const char* salt;
  std::uint32_t iterations;
  const char* hex64;
};

// RFC 7914, section 11.
TEST(Backend, Pbkdf2Rfc7914Vectors) {
  const Pbkdf2Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const auto& c : cases) {
    // The output length comes from the span passed in, here 64 bytes, so the derivation must fill
    // two 32-byte SHA-256 blocks.
    std::array<std::uint8_t, 64> out{};
    ASSERT_TRUE(pbkdf2Sha256(c.password, c.salt, c.iterations, out)) << c.password;
    EXPECT_EQ(hex(out), c.hex64) << c.password;
  }
}

// Keys of a block, over a block (hashed first) and empty; empty salts; outputs that end inside a
// block. Expected values from Python's hashlib.pbkdf2_hmac.
TEST(Backend, Pbkdf2KeyLengthsAndPartialBlocks) {
  struct Case {
    std::string password, salt;
    std::uint32_t iterations;
    const char* hex;
  };
  // The explicit length 22 in the last case keeps the NUL byte and the text after it in the
  // password, so the backend must take the password by length.
  const Case cases[] = {
      {"", "", 1, "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"},
      {std::string(64, 'p'), "salt", 3,
       "a7eb20b4477a4cc9647a8343af3aa4465322d894a481e92a16da5e0ae37ad3d38b"},
      {std::string(65, 'k'), "NaCl", 2, "b9d33e5f9195b5b20984ed2bb58bcb902de4ead6"},
      {std::string(200, 'a'), "", 5,
       "b976253c3065de5c9e58e4804fd1b313f6b6376e5d2f2aeb53f63e73e3e02d1f502551a00a4d1db07e2990a3"
       "1d80c8034e8278d770813c0b78500e1421a43d6ff216f79cd75cf7707a0e1f4471e487d99d8d24b7f931894513"
       "830df636abe1d77e80c900"},
      {std::string("mot de passe \xc3\xa9\0SECRET", 22), "sel", 1000,
       "db1d3a17453ad6dd7c73f0c8b3cc4048e1b7915ff2b934bf7c57427a363cecf95684d7f3f208cfc97511c7b6f4a"
       "6"
       "9ce38a0bb1f07d594eff97bcac124db8d70b"},
  };
  for (const auto& c : cases) {
    // The output size is half the hex length. For example, 66 hex digits give 33 bytes, so the
    // output ends one byte into its second block.
    std::vector<std::uint8_t> out(std::string_view(c.hex).size() / 2);
    ASSERT_TRUE(pbkdf2Sha256(c.password, c.salt, c.iterations, out)) << c.password.size();
    EXPECT_EQ(hex(out), c.hex) << c.password.size() << " bytes of password";
  }
}

// Zero iterations is refused rather than producing output.
TEST(Backend, Pbkdf2RejectsZeroIterations) {
  std::array<std::uint8_t, 32> out{};
  EXPECT_FALSE(pbkdf2Sha256("p", "s", 0, out));
}

// FIPS 180-2 appendix B examples.
TEST(Backend, Sha256Vectors) {
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Hex fields for one case; cipher and tag are kept apart because the backend's sealed form is
// cipher followed by tag.
struct GcmCase {
  const char* name;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipher;
  const char* tag;
};

// Copies the decoded bytes into a zeroed key. The hex must decode to at most 32 bytes, and shorter
// input leaves the rest zero.
Key32 key32(std::string_view h) {
  Key32 k{};
  std::string b = unhex(h);
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}

// Same as key32 for a 12-byte nonce; the hex must decode to at most 12 bytes.
std::array<std::uint8_t, 12> nonce12(std::string_view h) {
  std::array<std::uint8_t, 12> n{};
  std::string b = unhex(h);
  std::copy(b.begin(), b.end(), n.begin());
  return n;
}

// AES-256 test cases 13 to 15 of "The Galois/Counter Mode of Operation" (McGrew and
// Viega), the vectors SP 800-38D refers to; no associated data.
const GcmCase kGcmCases[] = {
    {"tc13", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"tc14", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"tc15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

// Each vector is checked both ways, so seal must give cipher plus tag and open must give the
// plaintext back. In the first case the plaintext is empty, so sealing yields only the tag.
TEST(Backend, GcmSealAndOpenNistVectors) {
  for (const auto& c : kGcmCases) {
    Key32 key = key32(c.key);
    auto nonce = nonce12(c.iv);
    auto sealed = gcmSeal(key, nonce, unhex(c.plain));
    ASSERT_TRUE(sealed) << c.name;
    EXPECT_EQ(hex(*sealed), std::string(c.cipher) + c.tag) << c.name;
    auto opened = gcmOpen(key, nonce, unhex(std::string(c.cipher) + c.tag));
    ASSERT_TRUE(opened) << c.name;
    EXPECT_EQ(hex(*opened), c.plain) << c.name;
  }
}

// Byte flips at the start, middle and end, a one-byte cut, a 15-byte input shorter than a tag and
// empty input must all give the same authentication error. A short input is thus reported like a
// forged one. Flipping the top bit of the last key byte gives that error too; a changed nonce is
// only required to fail.
TEST(Backend, GcmOpenRejectsTamperingWrongKeyAndShortInput) {
  const GcmCase& c = kGcmCases[2];
  Key32 key = key32(c.key);
  auto nonce = nonce12(c.iv);
  const std::string sealed = unhex(std::string(c.cipher) + c.tag);
  const std::string authFailed = "cipher: message authentication failed";

  std::vector<std::pair<std::string, std::string>> bad;
  for (std::size_t pos : {std::size_t{0}, sealed.size() / 2, sealed.size() - 1}) {
    std::string s = sealed;
    s[pos] ^= 0x01;
    bad.emplace_back("flipped byte " + std::to_string(pos), s);
  }
  bad.emplace_back("cut by one byte", sealed.substr(0, sealed.size() - 1));
  bad.emplace_back("tag only, truncated", sealed.substr(sealed.size() - 15));
  bad.emplace_back("empty", "");
  for (const auto& [name, s] : bad) {
    auto r = gcmOpen(key, nonce, s);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().text(), authFailed) << name;
  }

  Key32 other = key;
  other[31] ^= 0x80;
  auto wrongKey = gcmOpen(other, nonce, sealed);
  ASSERT_FALSE(wrongKey);
  EXPECT_EQ(wrongKey.error().text(), authFailed);

  auto otherNonce = nonce;
  otherNonce[0] ^= 1;
  EXPECT_FALSE(gcmOpen(key, otherNonce, sealed));
}

// The in-place forms turn the buffer into cipher plus tag and back again. On failure the buffer is
// emptied for a tampered and a too-short input alike, so the caller is left with no partly
// decrypted bytes.
TEST(Backend, GcmInPlaceFormsMatchVectorsAndClearOnFailure) {
  const GcmCase& c = kGcmCases[2];
  Key32 key = key32(c.key);
  auto nonce = nonce12(c.iv);
  std::string buf = unhex(c.plain);
  ASSERT_TRUE(gcmSealInPlace(key, nonce, buf));
  EXPECT_EQ(hex(buf), std::string(c.cipher) + c.tag);
  ASSERT_TRUE(gcmOpenInPlace(key, nonce, buf));
  EXPECT_EQ(hex(buf), c.plain);

  std::string tampered = unhex(std::string(c.cipher) + c.tag);
  tampered[5] ^= 0x20;
  auto st = gcmOpenInPlace(key, nonce, tampered);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "cipher: message authentication failed");
  EXPECT_TRUE(tampered.empty());
  std::string shortInput(15, 'x');
  EXPECT_FALSE(gcmOpenInPlace(key, nonce, shortInput));
  EXPECT_TRUE(shortInput.empty());
}

TEST(Backend, GcmRoundTripsLargeInput) {
  // Spans several internal blocks and ends off a block boundary.
  std::string plain(1 << 20 | 7, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 131 + 7);
  Key32 key{};
  key[0] = 9;
  std::array<std::uint8_t, 12> nonce{};
  auto sealed = gcmSeal(key, nonce, plain);
  ASSERT_TRUE(sealed);
  // The sealed form is exactly the 16-byte tag longer than the plaintext.
  ASSERT_EQ(sealed->size(), plain.size() + 16);
  auto opened = gcmOpen(key, nonce, *sealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened == plain);
}

// Two 32-byte draws must differ and must not be all zero. Filling an empty span must also succeed.
TEST(Backend, RandomBytesDiffersBetweenDraws) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(randomBytes(a));
  ASSERT_TRUE(randomBytes(b));
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
  EXPECT_TRUE(randomBytes(std::span<std::uint8_t>()));
}

// wipe zeroes the bytes in place and leaves the string's length at 12.
TEST(Backend, WipeZeroesMemory) {
  std::string s = "secret bytes";
  wipe(s.data(), s.size());
  EXPECT_EQ(s, std::string(12, '\0'));
}

}  // namespace
}  // namespace rz::crypto
