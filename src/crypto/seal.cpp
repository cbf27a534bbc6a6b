#include "crypto/seal.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "crypto/base64.h"
#include "json/json.h"
#include "text/unicode.h"

namespace rz::crypto {
namespace {

constexpr std::size_t kNonceLen = 12;

// Wipes a buffer holding secret bytes when it goes out of scope, on every path.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  ~WipeOnExit() { wipe(s_.data(), s_.size()); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& s_;
};

// Outside its values a JSON text can only hold JSON's four white-space characters, so these
// are all that trimming its ends can meet.
void trimJSONSpace(std::string& s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t end = s.size();
  while (end > 0 && isSpace(s[end - 1])) --end;
  s.resize(end);
  std::size_t start = 0;
  while (start < end && isSpace(s[start])) ++start;
  s.erase(0, start);
}

// Base64 text needs no escaping and goes out as it is, without the copy into a JSON value
// that a sealed vault would cost; anything else takes the writer.
void appendJSONString(std::string& out, const std::string& s) {
  auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  };
  if (std::all_of(s.begin(), s.end(), plain)) {
    out += '"';
    out += s;
    out += '"';
  } else {
    json::write(json::Value(s), out);
  }
}

std::string_view view(const std::uint8_t* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

std::string blobJSON(const blob& b) {
  std::string out;
  out.reserve(b.IV.size() + b.CT.size() + 20);
  out += "{\"iv\":";
  appendJSONString(out, b.IV);
  out += ",\"ct\":";
  appendJSONString(out, b.CT);
  out += '}';
  return out;
}

json::Value blobValue(const blob& b) {
  return json::Value::raw(blobJSON(b));
}

blob blobFrom(const json::Value& obj) {
  return blob{std::string(json::textOf(obj, "iv")), std::string(json::textOf(obj, "ct"))};
}

namespace {

// PBKDF2 over master, 0x00, secret into `out`, whose size picks how many blocks are computed.
Status derivePrefix(std::string_view master, std::string_view secret, std::string_view saltB64,
                    std::int64_t iterations, std::span<std::uint8_t> out) {
  if (iterations < 1 || iterations > std::numeric_limits<std::uint32_t>::max())
    return Error("pbkdf2: iteration count out of range");
  Result<std::string> salt = base64Decode(saltB64, true);
  if (!salt) return salt.error();

  std::string password;
  WipeOnExit wipePassword(password);
  // One allocation up front, so no stale copy of the password is left behind by growth.
  password.reserve(master.size() + 1 + secret.size());
  password.append(master);
  password.push_back('\0');
  password.append(secret);
  return pbkdf2Sha256(password, *salt, static_cast<std::uint32_t>(iterations), out);
}

}  // namespace

Result<Derived> derive(std::string_view master, std::string_view secret, std::string_view saltB64,
                       std::int64_t iterations) {
  std::array<std::uint8_t, 64> material{};
  Status st = derivePrefix(master, secret, saltB64, iterations, material);
  Derived d;
  if (st) {
    std::copy(material.begin(), material.begin() + 32, d.key.begin());
    auto digest = sha256(view(material.data() + 32, 32));
    d.proof = base64Encode(view(digest.data(), digest.size()));
    wipe(digest.data(), digest.size());
  }
  wipe(material.data(), material.size());
  if (!st) return st.error();
  return d;
}

Result<Key32> deriveKey(std::string_view master, std::string_view secret, std::string_view saltB64,
                        std::int64_t iterations) {
  Key32 key{};
  if (Status st = derivePrefix(master, secret, saltB64, iterations, key); !st) {
    wipe(key.data(), key.size());
    return st.error();
  }
  return key;
}

Result<blob> encryptJSON(const Key32& key, const json::Value& v) {
  // One buffer all the way: plain text, then ciphertext and tag, then their base64 text.
  std::string buf = json::toPlainJSON(v);
  trimJSONSpace(buf);

  std::array<std::uint8_t, kNonceLen> nonce{};
  if (Status st = randomBytes(nonce); !st) {
    wipe(buf.data(), buf.size());
    return st.error();
  }
  if (Status st = gcmSealInPlace(key, nonce, buf); !st) return st.error();
  base64EncodeInPlace(buf);
  return blob{base64Encode(view(nonce.data(), nonce.size())), std::move(buf)};
}

Result<json::Value> decryptJSON(const Key32& key, const blob& b) {
  Result<std::string> iv = base64Decode(b.IV);
  if (!iv || iv->size() != kNonceLen) return Error("blob");
  Result<std::string> buf = base64Decode(b.CT);
  if (!buf) return Error("blob");

  std::span<const std::uint8_t, kNonceLen> nonce(reinterpret_cast<const std::uint8_t*>(iv->data()),
                                                 kNonceLen);
  if (Status st = gcmOpenInPlace(key, nonce, *buf); !st) return st.error();
  WipeOnExit wipePlain(*buf);

  std::optional<json::Value> v = json::parse(*buf);
  if (!v) return Error("vault: plain text is not valid JSON");
  if (!v->isObject()) return Error("vault: not a JSON object");
  return std::move(*v);
}

std::string normSecret(std::string_view typed) {
  std::string upper = text::toUpper(typed);
  std::string out;
  int inGroup = 0;
  // Multi-byte UTF-8 sequences consist of bytes >= 0x80 only, so a byte filter is exact.
  for (char c : upper) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '9');
    if (!keep) continue;
    if (inGroup == 5) {
      out.push_back('-');
      inGroup = 0;
    }
    out.push_back(c);
    ++inGroup;
  }
  return out;
}

}  // namespace rz::crypto
