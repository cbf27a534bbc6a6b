// An iterative reader: open arrays and objects live on explicit stacks, so hostile nesting
// costs heap memory bounded by kMaxDepth, never native stack.
#include <array>
#include <cstring>
#include <vector>

#include "json/access.h"
#include "json/json.h"
#include "json/lexical.h"

namespace rz::json {

namespace {

using detail::Access;

// Byte classes for the string scanners: only kPlain bytes are skipped in bulk, and any other class
// stops the scan so the loop can decide what to do.
enum ByteClass : unsigned char { kPlain, kQuote, kBackslash, kControl, kHigh };

// Built at compile time: bytes below 0x20 are kControl and bytes from 0x80 up are kHigh. The quote
// and backslash entries then overwrite their kPlain default, so 'A' (0x41) stays kPlain and '\n'
// (0x0A) is kControl.
constexpr std::array<unsigned char, 256> makeByteClasses() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x20 ? kControl : c >= 0x80 ? kHigh : kPlain;
  }
  t['"'] = kQuote;
  t['\\'] = kBackslash;
  return t;
}
constexpr auto kByteClass = makeByteClasses();

// UTF-8 form of U+FFFD. It is appended for each byte that is not part of a valid sequence, and for
// each unpaired surrogate escape.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Only JSON's four white-space characters are skipped; a form feed before a value makes the parse
// fail.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Either case is accepted; -1 for any other byte, which makes hex4 fail.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at p (at least 4 bytes available), or -1.
int hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hexDigit(p[i]);
    if (d < 0) return -1;
    // For example, "00e9" gives 0, 0, 14 and 9, which is 233.
    v = v * 16 + d;
  }
  return v;
}

// Encodes cp in 1 to 4 bytes. Surrogates never reach it because the escape code turns them into
// 0xFFFD first. For example, 0xE9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Holds the cursor over one text. run drives the reading, and the three stacks begin empty for
// each Parser.
class Parser {
 public:
  explicit Parser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<Value> run(std::size_t* consumed);

 private:
  // One frame per open container. start is where its children begin on elems_ or mems_, so closing
  // it takes exactly the tail from start.
  struct Frame {
    std::size_t start;  // first element or member of this container on its stack
    bool object;
  };

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  bool scalar(Value& out);
  // The remaining length is checked before memcmp, so "tru" at the end of the text fails without
  // reading past end_.
  bool literal(const char* word, std::size_t len) {
    if (static_cast<std::size_t>(end_ - p_) < len || std::memcmp(p_, word, len) != 0) return false;
    p_ += len;
    return true;
  }
  bool string(Value& out);
  bool stringWithEscapes(const char* start, Value& out);
  bool key();

  const char* const begin_;
  const char* p_;
  const char* const end_;
  std::vector<Frame> frames_;
  std::vector<Value> elems_;  // elements of the open arrays, innermost last
  std::vector<Member> mems_;  // members of the open objects, innermost last
  // Scratch space for strings that need decoding, reused by every such string. initText copies the
  // bytes into the Value, so the next assign can overwrite them.
  std::string buf_;
};

// Alternates two phases. First it reads the start of a value, pushing a frame for a non-empty
// container and looping back. Then it hands the completed cur up through every container that
// closes here. [] and {} complete at once without a frame.
std::optional<Value> Parser::run(std::size_t* consumed) {
  Value cur;
  for (;;) {
    // A value starts here.
    skipSpace();
    if (p_ == end_) return std::nullopt;
    const char c = *p_;
    if (c == '[' || c == '{') {
      // The limit is checked before looking inside, so with kMaxDepth containers open even an
      // empty [] fails.
      if (frames_.size() >= static_cast<std::size_t>(kMaxDepth)) return std::nullopt;
      ++p_;
      skipSpace();
      if (c == '[') {
        if (p_ < end_ && *p_ == ']') {
          ++p_;
          cur = Value::array();
        } else {
          frames_.push_back({elems_.size(), false});
          continue;
        }
      } else {
        if (p_ < end_ && *p_ == '}') {
          ++p_;
          cur = Value::object();
        } else {
          frames_.push_back({mems_.size(), true});
          // The first member name is read at once, so the next pass of the loop reads that
          // member's value.
          if (!key()) return std::nullopt;
          continue;
        }
      }
    } else if (!scalar(cur)) {
      return std::nullopt;
    }

    // `cur` is complete: hand it to its container, closing every container that ends here.
    for (;;) {
      if (frames_.empty()) {
        // The offset lies just past the value, before any trailing space: for "[1] x" it is 3.
        if (consumed != nullptr) *consumed = static_cast<std::size_t>(p_ - begin_);
        return std::optional<Value>(std::move(cur));
      }
      const Frame f = frames_.back();
      skipSpace();
      if (p_ == end_) return std::nullopt;
      const char d = *p_++;
      if (f.object) {
        // The member pushed by key() is last on mems_, because the members of inner objects were
        // taken off when those objects closed.
        mems_.back().value() = std::move(cur);
        if (d == ',') {
          skipSpace();
          if (!key()) return std::nullopt;
          break;
        }
        if (d != '}') return std::nullopt;
        // takeObject moves the members from f.start onwards into the object, sorts them and keeps
        // only the last of any duplicate names.
        cur = Access::takeObject(mems_, f.start);
      } else {
        elems_.push_back(std::move(cur));
        // Goes back to read the next element. In [1,] the ']' is not a value start, so scalar
        // fails.
        if (d == ',') break;
        if (d != ']') return std::nullopt;
        cur = Access::takeArray(elems_, f.start);
      }
      // The closed container becomes cur, and the loop hands it on to its own parent.
      frames_.pop_back();
    }
  }
}

bool Parser::scalar(Value& out) {
  // run has checked that p_ < end_. A byte not matched by a case goes to scanNumber, which returns
  // 0 for anything that is not a number.
  switch (*p_) {
    case '"':
      ++p_;
      return string(out);
    case 't':
      if (!literal("true", 4)) return false;
      out = Value(true);
      return true;
    case 'f':
      if (!literal("false", 5)) return false;
      out = Value(false);
      return true;
    case 'n':
      if (!literal("null", 4)) return false;
      out = Value();
      return true;
    default: {
      const std::size_t n = detail::scanNumber(std::string_view(p_, end_ - p_));
      if (n == 0) return false;
      // The literal is kept as it is, so "1.50" stays "1.50". A byte after it is judged by the
      // caller: at top level it is ignored, and inside a container it fails as a delimiter.
      out = Access::text(Kind::Number, std::string_view(p_, n));
      p_ += n;
      return true;
    }
  }
}

// A member name, its colon and the space after it; the member waits on mems_ for its value.
bool Parser::key() {
  // The name must be quoted, so {"a":1,} and bare names fail.
  if (p_ == end_ || *p_ != '"') return false;
  ++p_;
  Value k;
  if (!string(k)) return false;
  skipSpace();
  if (p_ == end_ || *p_ != ':') return false;
  ++p_;
  mems_.push_back(Access::member(std::move(k), Value()));
  return true;
}

// After the opening quote. Text without escapes or bad bytes is taken straight from the input.
bool Parser::string(Value& out) {
  const char* const start = p_;
  // Skips 8 bytes at a time while none of them needs attention.
  while (end_ - p_ >= 8 && detail::plain8(reinterpret_cast<const unsigned char*>(p_), false)) {
    p_ += 8;
  }
  for (;;) {
    while (p_ < end_ && kByteClass[static_cast<unsigned char>(*p_)] == kPlain) ++p_;
    if (p_ == end_) return false;
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      // With no escapes and no bad bytes, the Value is built straight from the input span.
      out = Value(std::string_view(start, p_ - start));
      ++p_;
      return true;
    }
    if (c < 0x20) return false;
    // The only other ASCII class left is the backslash. stringWithEscapes rescans from p_ and
    // first copies start..p_ into buf_.
    if (c < 0x80) break;  // a backslash
    const std::size_t n = detail::utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_),
                                                     static_cast<std::size_t>(end_ - p_));
    // An invalid sequence also goes to the slow path, which replaces it byte by byte.
    if (n == 0) break;
    p_ += n;
  }
  return stringWithEscapes(start, out);
}

bool Parser::stringWithEscapes(const char* start, Value& out) {
  buf_.assign(start, p_);
  for (;;) {
    const char* run = p_;
    while (p_ < end_ && kByteClass[static_cast<unsigned char>(*p_)] == kPlain) ++p_;
    buf_.append(run, p_);
    if (p_ == end_) return false;
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      out = Value(std::string_view(buf_));
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const std::size_t n = detail::utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_),
                                                       static_cast<std::size_t>(end_ - p_));
      // Only the first byte is replaced. A lone 0xC3 followed by 'A' gives U+FFFD, then 'A'.
      if (n == 0) {
        buf_ += kReplacement;
        ++p_;
      } else {
        buf_.append(p_, n);
        p_ += n;
      }
      continue;
    }
    // A backslash.
    if (++p_ == end_) return false;
    const char e = *p_++;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        buf_ += e;
        break;
      case 'b':
        buf_ += '\b';
        break;
      case 'f':
        buf_ += '\f';
        break;
      case 'n':
        buf_ += '\n';
        break;
      case 'r':
        buf_ += '\r';
        break;
      case 't':
        buf_ += '\t';
        break;
      case 'u': {
        if (end_ - p_ < 4) return false;
        int cp = hex4(p_);
        if (cp < 0) return false;
        p_ += 4;
        if (cp >= 0xD800 && cp < 0xDC00) {
          // Only an escaped low surrogate right after completes the pair; otherwise the high
          // one alone becomes U+FFFD and whatever follows is read on its own.
          const int lo = end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' ? hex4(p_ + 2) : -1;
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            p_ += 6;
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp < 0xE000) {
          cp = 0xFFFD;
        }
        appendUtf8(buf_, static_cast<unsigned>(cp));
        break;
      }
      default:
        // Any other escape, such as \x or \', fails.
        return false;
    }
  }
}

}  // namespace

std::optional<Value> parse(std::string_view text, std::size_t* consumed) {
  return Parser(text).run(consumed);
}

std::optional<Value> parseObject(std::string_view text) {
  std::optional<Value> v = parse(text);
  // Text after the object is ignored here as well, and its offset is not reported.
  if (!v || !v->isObject()) return std::nullopt;
  return v;
}

}  // namespace rz::json
