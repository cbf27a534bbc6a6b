#include "crypto/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RZ_BASE64_AVX2 1
#endif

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

#ifdef RZ_BASE64_AVX2
// 32 characters into 24 bytes with AVX2, when all 32 are in the alphabet; false (nothing
// written) otherwise, and the caller takes the careful path. Writes 32 bytes at `out`: the 8
// after the 24 are scratch that the next block overwrites.
// Bytes of `c` from lo to hi as all ones. Signed comparisons: bytes from 0x80 on are negative
// and fall in no range.
__attribute__((target("avx2"))) inline __m256i within(__m256i c, char lo, char hi) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(lo - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi + 1)), c));
}

__attribute__((target("avx2"))) bool decode32(const unsigned char* in, char* out) {
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i upper = within(c, 'A', 'Z');
  const __m256i lower = within(c, 'a', 'z');
  const __m256i digit = within(c, '0', '9');
  const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
  const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
  const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                        _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
  if (_mm256_movemask_epi8(valid) != -1) return false;

  // The classes are disjoint: each character gets the one offset to its 6-bit value.
  const __m256i offset = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(upper, _mm256_set1_epi8(-'A')),
                      _mm256_and_si256(lower, _mm256_set1_epi8(26 - 'a'))),
      _mm256_or_si256(_mm256_and_si256(digit, _mm256_set1_epi8(52 - '0')),
                      _mm256_or_si256(_mm256_and_si256(plus, _mm256_set1_epi8(62 - '+')),
                                      _mm256_and_si256(slash, _mm256_set1_epi8(63 - '/')))));
  const __m256i v = _mm256_add_epi8(c, offset);

  // Per group of four values a, b, c, d: a*64 + b and c*64 + d in 16 bits, then
  // (a*64 + b) * 4096 + (c*64 + d): the group's 24 bits in the low three bytes of 32.
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  // Those three bytes, most significant first, packed to the front of each 128-bit half...
  const __m256i packed = _mm256_shuffle_epi8(
      groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                               2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  // ...and the two halves' 12 bytes made one run of 24.
  const __m256i joined =
      _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), joined);
  return true;
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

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
#ifdef RZ_BASE64_AVX2
    const bool wide = haveAvx2();
#endif
    while (si_ < src_.size()) {
#ifdef RZ_BASE64_AVX2
      // 32 plain characters at a time; dst_ has room for the 8 scratch bytes written.
      if (wide && src_.size() - si_ >= 32 && decode32(s + si_, dst_ + n_)) {
        n_ += 24;
        si_ += 32;
        continue;
      }
#endif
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

  std::size_t written() const {
    return n_;
  }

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
  // The spare bytes absorb the scratch writes of the fast paths.
  std::string out(text.size() / 4 * 3 + 8, '\0');
  Decoder dec(text, skipNewlines, out.data());
  if (Status st = dec.run(); !st) return st.error();
  out.resize(dec.written());
  return out;
}

}  // namespace rz::crypto
