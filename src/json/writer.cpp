// Iterative writers: open containers live on an explicit stack, as in the reader.
//
// Each write walks the value twice, first to count the bytes and then to fill them in place:
// a multi-megabyte vault then costs one allocation of the exact size instead of a string
// reallocated and copied as it grows.
#include <array>
#include <cstring>
#include <vector>

#include "json/access.h"
#include "json/json.h"
#include "json/lexical.h"

namespace rz::json {

namespace {

using detail::Access;

// How a byte inside a string is written.
enum ByteClass : unsigned char { kAsIs, kEscape, kHtml, kHigh };

// Classifies each of the 256 byte values once. Bytes below 0x20, the quote and the backslash need
// escaping, and bytes from 0x80 up start a UTF-8 sequence to check. The three HTML characters get
// their own class, so string() decides per call whether to escape them.
constexpr std::array<unsigned char, 256> makeByteClasses() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = c < 0x20 ? kEscape : c >= 0x80 ? kHigh : kAsIs;
  t['"'] = kEscape;
  t['\\'] = kEscape;
  t['<'] = kHtml;
  t['>'] = kHtml;
  t['&'] = kHtml;
  return t;
}
constexpr auto kByteClass = makeByteClasses();

constexpr char kHex[] = "0123456789abcdef";

// Sinks: one counts, the other writes into storage the count has sized.
struct Counter {
  std::size_t n = 0;
  void put(char) { ++n; }
  void put(const char*, std::size_t len) { n += len; }
  void spaces(std::size_t len) { n += len; }
};

// Writes through a raw cursor with no bound. It relies on this pass emitting exactly the bytes the
// Counter pass counted, so both passes must see the same value and options.
struct Filler {
  char* p;
  void put(char c) { *p++ = c; }
  void put(const char* s, std::size_t len) {
    std::memcpy(p, s, len);
    p += len;
  }
  void spaces(std::size_t len) {
    std::memset(p, ' ', len);
    p += len;
  }
};

// One open array or object, with the index of its next element or member to write.
struct Frame {
  const Value* container;
  std::size_t next;
};

template <class Sink>
class Emitter {
 public:
  // The stack is borrowed so both passes of write() reuse one vector; run() leaves it empty when
  // it returns.
  Emitter(Sink& sink, WriteOptions opt, std::vector<Frame>& stack)
      : out_(sink), opt_(opt), stack_(stack) {}

  // Example without indent, [1,[2]]: the outer array is opened and pushed, and 1 is written as a
  // leaf. A comma then opens and pushes [2], and 2 is written. Each frame writes its bracket once
  // next reaches its size, giving [1,[2]].
  void run(const Value& root) {
    if (leaf(root)) return;
    out_.put(root.isObject() ? '{' : '[');
    stack_.push_back({&root, 0});
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const bool object = f.container->isObject();
      if (f.next == f.container->size()) {
        // The closing bracket lines up with the parent's level, at one space per depth.
        if (opt_.indent) newline(stack_.size() - 1);
        out_.put(object ? '}' : ']');
        stack_.pop_back();
        continue;
      }
      if (f.next > 0) out_.put(',');
      if (opt_.indent) newline(stack_.size());
      const Value* child;
      if (object) {
        const Member& m = f.container->members()[f.next];
        string(m.key());
        if (opt_.indent) {
          out_.put(": ", 2);
        } else {
          out_.put(':');
        }
        child = &m.value();
      } else {
        child = f.container->begin() + f.next;
      }
      // Advanced before the push below, since push_back may reallocate the vector and leave f
      // dangling.
      ++f.next;
      if (!leaf(*child)) {
        out_.put(child->isObject() ? '{' : '[');
        stack_.push_back({child, 0});
      }
    }
  }

 private:
  void newline(std::size_t depth) {
    out_.put('\n');
    out_.spaces(depth);
  }

  // Writes a scalar or an empty container whole; returns false for a container to open.
  bool leaf(const Value& v) {
    switch (v.kind()) {
      case Kind::Null:
        out_.put("null", 4);
        return true;
      case Kind::Bool:
        if (v.boolean()) {
          out_.put("true", 4);
        } else {
          out_.put("false", 5);
        }
        return true;
      case Kind::Number:
      case Kind::Raw: {
        // Numbers and raw values are written as their stored text, byte for byte.
        const std::string_view t = Access::storedText(v);
        out_.put(t.data(), t.size());
        return true;
      }
      case Kind::String:
        string(v.text());
        return true;
      case Kind::Array:
      case Kind::Object:
        if (v.size() != 0) return false;
        out_.put(v.isObject() ? "{}" : "[]", 2);
        return true;
    }
    return true;
  }

  void string(std::string_view s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    const unsigned char htmlClass = opt_.htmlEscape ? kEscape : kAsIs;
    out_.put('"');
    std::size_t done = 0;  // bytes of s already written
    std::size_t i = 0;
    while (i + 8 <= n && detail::plain8(b + i, opt_.htmlEscape)) i += 8;
    // Writes the pending run s[done, i) in one call, so plain text is copied in blocks rather than
    // byte by byte.
    auto flush = [&] { out_.put(s.data() + done, i - done); };
    while (i < n) {
      unsigned char cls = kByteClass[b[i]];
      if (cls == kHtml) cls = htmlClass;
      if (cls == kAsIs) {
        ++i;
        continue;
      }
      if (cls == kEscape) {
        flush();
        escape(b[i]);
        done = ++i;
        continue;
      }
      const std::size_t len = detail::utf8SequenceLength(b + i, n - i);
      if (len == 0) {
        flush();
        out_.put("\\ufffd", 6);
        done = ++i;
      } else if (len == 3 && b[i] == 0xE2 && b[i + 1] == 0x80 && (b[i + 2] & 0xFE) == 0xA8) {
        // U+2028 and U+2029 end lines in JavaScript.
        flush();
        // The 0xFE mask accepted both third bytes: A8 is U+2028 and A9 is U+2029.
        out_.put(b[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
        done = i += 3;
      } else {
        i += len;
      }
    }
    // Writes the tail after the last escape, or the whole string when nothing needed escaping.
    flush();
    out_.put('"');
  }

  void escape(unsigned char c) {
    const char* shortForm = nullptr;
    switch (c) {
      case '"':
        shortForm = "\\\"";
        break;
      case '\\':
        shortForm = "\\\\";
        break;
      case '\b':
        shortForm = "\\b";
        break;
      case '\f':
        shortForm = "\\f";
        break;
      case '\n':
        shortForm = "\\n";
        break;
      case '\r':
        shortForm = "\\r";
        break;
      case '\t':
        shortForm = "\\t";
        break;
    }
    if (shortForm != nullptr) {
      out_.put(shortForm, 2);
    } else {
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out_.put(u, sizeof u);
    }
  }

  Sink& out_;
  const WriteOptions opt_;
  std::vector<Frame>& stack_;
};

}  // namespace

// Appends to out without clearing it. The first pass counts the bytes, one resize makes room, and
// the second pass fills the new bytes in place.
void write(const Value& v, std::string& out, WriteOptions opt) {
  std::vector<Frame> stack;
  Counter count;
  Emitter<Counter>(count, opt, stack).run(v);
  const std::size_t start = out.size();
  out.resize(start + count.n);
  Filler fill{out.data() + start};
  Emitter<Filler>(fill, opt, stack).run(v);
}

std::string toJSON(const Value& v) {
  std::string out;
  write(v, out);
  return out;
}

std::string toPlainJSON(const Value& v) {
  std::string out;
  write(v, out, {.htmlEscape = false, .indent = false});
  return out;
}

std::string toIndentedJSON(const Value& v) {
  std::string out;
  write(v, out, {.htmlEscape = true, .indent = true});
  return out;
}

}  // namespace rz::json
