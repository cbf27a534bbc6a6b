/*
 * Tests the seal module: derive and deriveKey turn a master password, a secret, base64 salt text
 * and an iteration count into a 32-byte key and a 44-character proof. encryptJSON seals a JSON
 * object with gcmSeal under a new 12-byte nonce and returns a blob of base64 IV and CT, and
 * decryptJSON reverses it. blobJSON, blobValue and blobFrom move blobs to and from JSON, and
 * normSecret canonicalizes a typed secret. Hand-built blobs and raw seals reach the error paths
 * that encryptJSON never produces.
 */
#include "crypto/seal.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "hex.h"
#include "json/json.h"

namespace rz::crypto {
namespace {

using testing::hex;

// decryptJSON returns this exact text whenever gcmOpen rejects the data, whether the ciphertext,
// the nonce or the key differs.
const std::string kAuthFailed = "cipher: message authentication failed";

// One known-answer row: salt is base64 text decoded before use, keyHex is the expected key in
// lowercase hex, and proof is the expected base64 text.
struct DeriveCase {
  const char* master;
  const char* secret;
  const char* salt;
  std::int64_t iterations;
  const char* keyHex;
  const char* proof;
};

// Expected values computed independently (Python's hashlib over master, 0x00, secret).
TEST(Derive, KnownAnswers) {
  const DeriveCase cases[] = {
      {"correct horse", "ABCDE-FGHIJ-KLMNO", "c2FsdHlzYWx0eQ==", 1000,
       "a4da11c81cda18b0029db4c784983932ae8a85df0822d69f44d84ebea021674f",
       "S0YgN9pYBtZ5ZEFjkEIMiYLPeunaOF2ErBiMADj8nj0="},
      // Empty secret: the 0x00 byte still follows the master password.
      {"correct horse", "", "c2FsdHlzYWx0eQ==", 1000,
       "26c897b15828682a5092028b6df93b670e777afe0524efeb557ad5416ff4cdd4",
       "yvd3CR82EebRTWhldu/nbpeVw1fn1nGONmnfzpf1HjA="},
      // Empty salt text, UTF-8 master password.
      {"mot de passe \xc3\xa9", "", "", 1,
       "43521124e71867130a2930cecba42987bb6dd5e6f5313da09685e3fd7c018373",
       "yBhWMYg4bLSs9ZM2u7+gq0yx7udzrCWx3vMCKjGjC1A="},
  };
  // Key and proof are checked separately; 44 characters is the base64 length of 32 bytes, (32 + 2)
  // / 3 * 4.
  for (const auto& c : cases) {
    auto d = derive(c.master, c.secret, c.salt, c.iterations);
    ASSERT_TRUE(d) << c.master << "/" << c.secret;
    EXPECT_EQ(hex(d->key), c.keyHex) << c.secret;
    EXPECT_EQ(d->proof, c.proof) << c.secret;
    EXPECT_EQ(d->proof.size(), 44u);
  }
}

TEST(Derive, SameInputsSameOutputsAndSecretMatters) {
  // Two identical calls show derivation is deterministic, and the call without a secret shows the
  // secret changes both key and proof.
  auto a = derive("pw", "SECRET", "c2FsdA==", 2000);
  auto b = derive("pw", "SECRET", "c2FsdA==", 2000);
  auto noSecret = derive("pw", "", "c2FsdA==", 2000);
  ASSERT_TRUE(a && b && noSecret);
  EXPECT_EQ(a->key, b->key);
  EXPECT_EQ(a->proof, b->proof);
  EXPECT_NE(a->key, noSecret->key);
  EXPECT_NE(a->proof, noSecret->proof);
  // The key is the first half of the PBKDF2 output over "pw", 0x00, "SECRET".
  std::array<std::uint8_t, 64> raw{};
  // The explicit length 9 keeps the embedded 0x00 separator that a plain C string would end at;
  // "salt" is what derive decodes "c2FsdA==" to.
  ASSERT_TRUE(pbkdf2Sha256(std::string_view("pw\0SECRET", 9), "salt", 2000, raw));
  EXPECT_TRUE(std::equal(a->key.begin(), a->key.end(), raw.begin()));
  // The key alone is the same first half, and fails where derive fails.
  auto key = deriveKey("pw", "SECRET", "c2FsdA==", 2000);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, a->key);
  // deriveKey rejects both undecodable salt text and a zero iteration count, just as derive does.
  EXPECT_FALSE(deriveKey("pw", "SECRET", "c2F*dA==", 2000));
  EXPECT_FALSE(deriveKey("pw", "SECRET", "c2FsdA==", 0));
}

TEST(Derive, SaltSkipsLineBreaksOnly) {
  auto plain = derive("pw", "S", "c2FsdHlzYWx0eQ==", 10);
  // \r and \n anywhere in the salt text, even inside a group, are skipped before decoding, so the
  // key is unchanged.
  auto broken = derive("pw", "S", "c2Fsd\r\nHlzYWx0\neQ==\n", 10);
  ASSERT_TRUE(plain && broken);
  EXPECT_EQ(plain->key, broken->key);

  auto bad = derive("pw", "S", "c2F*dA==", 10);
  ASSERT_FALSE(bad);
  // Byte 3 is the '*' in "c2F*dA==", reported with the base64 decoder's own message.
  EXPECT_EQ(bad.error().text(), "illegal base64 data at input byte 3");
  // A space is not a line break, so it stays illegal in the salt.
  EXPECT_FALSE(derive("pw", "S", "c2F sdA==", 10));
}

TEST(Derive, RejectsIterationCountsOutsideUint32) {
  // Zero, a negative count and 2^32, one past the largest uint32, are all rejected.
  for (std::int64_t it : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 32}) {
    auto d = derive("pw", "S", "c2FsdA==", it);
    EXPECT_FALSE(d) << it;
  }
}

// Holds text needing HTML-style escaping, number literals kept as text (one beyond the int64
// range), true, null and UTF-8; it is rebuilt on each call so two separate values can be compared.
json::Value sampleVault() {
  json::Value v = json::Value::object();
  v.set("text", json::Value("<b> & </b>"));
  v.set("price", json::Value::number("1.50"));
  v.set("big", json::Value::number("12345678901234567890"));
  json::Value items = json::Value::array();
  items.push(json::Value(true));
  items.push(json::Value());
  items.push(json::Value("caf\xc3\xa9"));
  v.set("items", std::move(items));
  return v;
}

// A key of 32 equal bytes; each test uses its own fill so keys differ between tests.
Key32 testKey(std::uint8_t fill) {
  Key32 k;
  k.fill(fill);
  return k;
}

TEST(SealedJSON, RoundTripKeepsMembersAndNumberLiterals) {
  Key32 key = testKey(7);
  auto b = encryptJSON(key, sampleVault());
  ASSERT_TRUE(b);
  // The 12-byte nonce takes 16 base64 characters: (12 + 2) / 3 * 4 = 16.
  EXPECT_EQ(b->IV.size(), 16u);
  auto v = decryptJSON(key, *b);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_TRUE(*v == sampleVault());
  ASSERT_NE(v->find("price"), nullptr);
  EXPECT_EQ(v->find("price")->text(), "1.50");
  // Number literals survive the round trip exactly as written, not reformatted through a double.
  EXPECT_EQ(v->find("big")->text(), "12345678901234567890");
}

TEST(SealedJSON, PlainTextIsCompactSortedAndUnescaped) {
  Key32 key = testKey(1);
  auto b = encryptJSON(key, sampleVault());
  ASSERT_TRUE(b);
  // Decodes the blob by hand and opens it with gcmOpen to see the exact plain text encryptJSON
  // sealed.
  auto iv = base64Decode(b->IV);
  auto ct = base64Decode(b->CT);
  ASSERT_TRUE(iv && ct);
  ASSERT_EQ(iv->size(), 12u);
  std::array<std::uint8_t, 12> nonce{};
  std::copy(iv->begin(), iv->end(), nonce.begin());
  auto plain = gcmOpen(key, nonce, *ct);
  ASSERT_TRUE(plain);
  // Members come out sorted by name with no spaces, and '<', '&' and non-ASCII bytes are written
  // raw.
  EXPECT_EQ(*plain,
            "{\"big\":12345678901234567890,\"items\":[true,null,\"caf\xc3\xa9\"],"
            "\"price\":1.50,\"text\":\"<b> & </b>\"}");
}

TEST(SealedJSON, EverySealDrawsANewNonce) {
  Key32 key = testKey(2);
  auto a = encryptJSON(key, sampleVault());
  auto b = encryptJSON(key, sampleVault());
  ASSERT_TRUE(a && b);
  // Sealing the same value twice under the same key changes both the nonce and the ciphertext.
  EXPECT_NE(a->IV, b->IV);
  EXPECT_NE(a->CT, b->CT);
}

TEST(SealedJSON, MalformedBlobFailsWithBlob) {
  Key32 key = testKey(3);
  auto good = encryptJSON(key, sampleVault());
  ASSERT_TRUE(good);
  // Valid base64 of the wrong nonce length, so only the length check can reject these.
  const std::string sixteen = base64Encode(std::string(16, 'x'));
  const std::string eleven = base64Encode(std::string(11, 'x'));
  // Each case fails before authentication with the single error "blob": wrong or missing nonce,
  // undecodable IV or CT, or a line break, which decryptJSON does not skip.
  const blob cases[] = {
      {sixteen, good->CT},          // nonce of 16 bytes
      {eleven, good->CT},           // nonce of 11 bytes
      {"", good->CT},               // no nonce
      {good->IV + "!", good->CT},   // iv not base64
      {good->IV, good->CT + "="},   // ct not base64
      {good->IV, "\n" + good->CT},  // line breaks are not skipped here
  };
  for (const auto& b : cases) {
    auto r = decryptJSON(key, b);
    ASSERT_FALSE(r) << b.IV << " " << b.CT.substr(0, 8);
    EXPECT_EQ(r.error().text(), "blob");
  }
}

TEST(SealedJSON, AlteredDataOrWrongKeyFailsAuthentication) {
  Key32 key = testKey(4);
  auto good = encryptJSON(key, sampleVault());
  ASSERT_TRUE(good);

  blob changed = *good;
  // Swapping one middle character between 'A' and 'B' keeps CT decodable but changes a ciphertext
  // byte.
  char& c = changed.CT[changed.CT.size() / 2];
  c = c == 'A' ? 'B' : 'A';
  // A 15-byte ciphertext under the right nonce, and the right ciphertext under another 12-byte
  // nonce.
  blob truncated{good->IV, base64Encode(std::string(15, 'x'))};
  blob otherNonce{base64Encode(std::string(12, 'n')), good->CT};
  // All three pass the blob checks and reach gcmOpen, so each fails authentication rather than
  // with "blob".
  for (const blob& b : {changed, truncated, otherNonce}) {
    auto r = decryptJSON(key, b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), kAuthFailed);
  }
  auto wrongKey = decryptJSON(testKey(5), *good);
  ASSERT_FALSE(wrongKey);
  EXPECT_EQ(wrongKey.error().text(), kAuthFailed);
}

// Seals `plain` as it is, bypassing the JSON writer.
blob sealRaw(const Key32& key, std::string_view plain) {
  // The 12 characters of this text exactly fill the nonce; if gcmSeal fails, CT is left empty.
  const std::string iv = "fixed nonce!";
  std::array<std::uint8_t, 12> nonce{};
  std::copy(iv.begin(), iv.end(), nonce.begin());
  auto ct = gcmSeal(key, nonce, plain);
  EXPECT_TRUE(ct);
  return {base64Encode(iv), ct ? base64Encode(*ct) : ""};
}

TEST(SealedJSON, PlainTextMustHoldAnObject) {
  Key32 key = testKey(6);
  // Each text is either valid JSON that is not an object or not valid JSON at all, and every one
  // must be refused.
  for (const char* plain : {"[1,2]", "\"text\"", "1.5", "true", "false", "null", "{", "", "nul"}) {
    auto r = decryptJSON(key, sealRaw(key, plain));
    EXPECT_FALSE(r) << plain;
  }
  auto notObject = decryptJSON(key, sealRaw(key, "[]"));
  ASSERT_FALSE(notObject);
  // Valid JSON that is not an object gets this specific message.
  EXPECT_EQ(notObject.error().text(), "vault: not a JSON object");

  // Only the first value counts.
  auto first = decryptJSON(key, sealRaw(key, " {\"a\":1} trailing"));
  ASSERT_TRUE(first);
  ASSERT_NE(first->find("a"), nullptr);
  EXPECT_EQ(first->find("a")->text(), "1");
}

TEST(Blob, JsonTextPutsIvFirst) {
  // Fields are IV then CT in aggregate order.
  blob b{"AAECAwQFBgcICQoL", "Y3Q="};
  const std::string text = R"({"iv":"AAECAwQFBgcICQoL","ct":"Y3Q="})";
  EXPECT_EQ(blobJSON(b), text);

  json::Value doc = json::Value::object();
  doc.set("vault", blobValue(b));
  doc.set("a", json::Value(1 == 1));
  // "a" and "vault" come out in name order while the blob keeps "iv" before "ct".
  EXPECT_EQ(json::toJSON(doc), R"({"a":true,"vault":)" + text + "}");

  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  blob back = blobFrom(*parsed);
  EXPECT_EQ(back.IV, b.IV);
  EXPECT_EQ(back.CT, b.CT);
}

TEST(Blob, FromReadsOnlyTextMembers) {
  // Members that are not strings read as empty and unknown members are ignored.
  auto v = json::parse(R"({"iv":12,"ct":null,"x":"y"})");
  ASSERT_TRUE(v);
  blob b = blobFrom(*v);
  EXPECT_EQ(b.IV, "");
  EXPECT_EQ(b.CT, "");
  // A value that is not an object yields empty fields.
  EXPECT_EQ(blobFrom(json::Value("iv")).IV, "");
}

TEST(Blob, EscapesUnusualText) {
  EXPECT_EQ(blobJSON({"a\"b", "<\n>"}), R"({"iv":"a\"b","ct":"\u003c\n\u003e"})");
}

TEST(NormSecret, Examples) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"0 1 - 10 \t", ""},
      {"abcde", "ABCDE"},
      {"abcdefghij", "ABCDE-FGHIJ"},
      {"a3b4c 5d6e7 f8g", "A3B4C-5D6E7-F8G"},  // 13 characters: 5, 5, 3
      {"ab-cd-ef-gh-ij-kl-mn-o", "ABCDE-FGHIJ-KLMNO"},
      // The dotless i upper-cases to I before the filter; the accented letters do not survive.
      {"\xc4\xb1jklm n\xc3\xa9", "IJKLM-N"},
      {"\xc5\xbf"
       "0o1l",
       "SOL"},  // long s upper-cases to S
  };
  // normSecret upper-cases, keeps letters and the digits 2 to 9 (0, 1, spaces and accented letters
  // drop out) and regroups in fives joined by '-'.
  for (const auto& [typed, want] : cases) EXPECT_EQ(normSecret(typed), want) << typed;

  // Spacing, case and the dashes typed do not change the result.
  EXPECT_EQ(normSecret("a3bcd efgh2 jklmn pqrst"), normSecret("A3BCD-EFGH2-JKLMN-PQRST"));
  std::string longest = normSecret("the quick brown fox jumps over the lazy dog 0123456789");
  // 43 kept characters give eight groups of five and a final group of three.
  EXPECT_EQ(longest, "THEQU-ICKBR-OWNFO-XJUMP-SOVER-THELA-ZYDOG-23456-789");
}

}  // namespace
}  // namespace rz::crypto
