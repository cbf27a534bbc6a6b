#include "crypto/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace rz::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Two output characters per 12 input bits: half the table lookups of a per-character loop.
constexpr auto kPairs = [] {
  std::array<std::array<char, 2>, 4096> t{};
  for (int i = 0; i < 4096; ++i) t[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  return t;
}();

constexpr auto kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}();

// kDecode with each value already in its place within a group's 24 bits, and any character
// outside the alphabet setting the top byte: one OR per character and one test per group.
constexpr std::uint32_t kBad = 0xFF000000;
constexpr auto shiftedDecode(int shift) {
  std::array<std::uint32_t, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = kDecode[c] == kInvalid ? kBad : std::uint32_t{kDecode[c]} << shift;
  return t;
}
constexpr auto kD0 = shiftedDecode(18), kD1 = shiftedDecode(12), kD2 = shiftedDecode(6),
               kD3 = shiftedDecode(0);

// Writes the low 48 bits of `x` big-endian at `out`; may also overwrite the two bytes after.
inline void store48(char* out, std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) {
    x = __builtin_bswap64(x << 16);
    std::memcpy(out, &x, 8);
  } else {
    for (int i = 0; i < 6; ++i) out[i] = static_cast<char>(x >> (40 - 8 * i));
  }
}

Error corrupt(std::size_t offset) {
  return Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool isNewline(char c) {
  return c == '\n' || c == '\r';
}

class Decoder {
 public:
  Decoder(std::string_view src, bool skipNewlines, char* dst)
      : src_(src), skip_(skipNewlines), dst_(dst) {}

  // Decodes one quantum of four characters starting at si_, the slow way: skipped line
  // breaks, padding, the end of the input. Offsets in errors are positions in the original
  // text, line breaks included.
  Status quantum() {
    std::uint8_t d[4] = {};
    int len = 4;
    for (int j = 0; j < 4; ++j) {
      if (si_ == src_.size()) {
        if (j == 0) return {};
        // Padding is required, so a short final quantum is always an error.
        return corrupt(si_ - static_cast<std::size_t>(j));
      }
      char in = src_[si_++];
      std::uint8_t v = kDecode[static_cast<unsigned char>(in)];
      if (v != kInvalid) {
        d[j] = v;
        continue;
      }
      if (skip_ && isNewline(in)) {
        --j;
        continue;
      }
      if (in != '=') return corrupt(si_ - 1);
      if (j < 2) return corrupt(si_ - 1);
      if (j == 2) {
        // "==" expected: the first one is consumed.
        skipNewlines();
        if (si_ == src_.size()) return corrupt(src_.size());
        if (src_[si_] != '=') return corrupt(si_ - 1);
        ++si_;
      }
      skipNewlines();
      if (si_ < src_.size()) return corrupt(si_);  // data after the padding
      len = j;
      break;
    }
    // Bits below the last full byte are ignored, as common decoders do.
    std::uint32_t v =
        std::uint32_t{d[0]} << 18 | std::uint32_t{d[1]} << 12 | std::uint32_t{d[2]} << 6 | d[3];
    dst_[n_++] = static_cast<char>(v >> 16);
    if (len >= 3) dst_[n_++] = static_cast<char>(v >> 8);
    if (len == 4) dst_[n_++] = static_cast<char>(v);
    return {};
  }

  Status run() {
    const auto* s = reinterpret_cast<const unsigned char*>(src_.data());
    while (si_ < src_.size()) {
      // Two plain groups at a time; anything else (padding, line breaks, errors, the end)
      // takes the careful path for one group. dst_ has room for the two spare bytes written.
      if (src_.size() - si_ >= 8) {
        const unsigned char* g = s + si_;
        std::uint32_t v = kD0[g[0]] | kD1[g[1]] | kD2[g[2]] | kD3[g[3]];
        std::uint32_t w = kD0[g[4]] | kD1[g[5]] | kD2[g[6]] | kD3[g[7]];
        if (((v | w) & kBad) == 0) {
          store48(dst_ + n_, std::uint64_t{v} << 24 | w);
          n_ += 6;
          si_ += 8;
          continue;
        }
      }
      Status st = quantum();
      if (!st) return st;
    }
    return {};
  }

  std::size_t written() const { return n_; }

 private:
  void skipNewlines() {
    while (skip_ && si_ < src_.size() && isNewline(src_[si_])) ++si_;
  }

  std::string_view src_;
  bool skip_;
  char* dst_;
  std::size_t si_ = 0;
  std::size_t n_ = 0;
};

// Encodes `n` bytes at `in` into `(n + 2) / 3 * 4` characters at `out`. Works backwards, one
// group of three bytes at a time, each read before its four characters are written: so `out`
// may start where `in` starts, since a group's output never reaches an unread group's input.
void encodeInto(const unsigned char* in, std::size_t n, char* out) {
  std::size_t groups = n / 3;
  if (std::size_t rest = n - groups * 3; rest != 0) {
    const unsigned char* i = in + groups * 3;
    std::uint32_t v = std::uint32_t{i[0]} << 16 | (rest == 2 ? std::uint32_t{i[1]} << 8 : 0);
    char* o = out + groups * 4;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  while (groups-- > 0) {
    const unsigned char* i = in + groups * 3;
    std::uint32_t v = std::uint32_t{i[0]} << 16 | std::uint32_t{i[1]} << 8 | i[2];
    const auto& hi = kPairs[v >> 12];
    const auto& lo = kPairs[v & 0xFFF];
    char* o = out + groups * 4;
    o[0] = hi[0];
    o[1] = hi[1];
    o[2] = lo[0];
    o[3] = lo[1];
  }
}

std::size_t encodedSize(std::size_t n) {
  return (n + 2) / 3 * 4;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out(encodedSize(bytes.size()), '\0');
  encodeInto(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

void base64EncodeInPlace(std::string& buf) {
  const std::size_t n = buf.size();
  buf.resize(encodedSize(n));
  encodeInto(reinterpret_cast<const unsigned char*>(buf.data()), n, buf.data());
}

Result<std::string> base64Decode(std::string_view text, bool skipNewlines) {
  // Every four characters give at most three bytes; a final partial group fails anyway.
  // The spare bytes absorb the two-group writes of the fast path.
  std::string out(text.size() / 4 * 3 + 8, '\0');
  Decoder dec(text, skipNewlines, out.data());
  if (Status st = dec.run(); !st) return st.error();
  out.resize(dec.written());
  return out;
}

}  // namespace rz::crypto
