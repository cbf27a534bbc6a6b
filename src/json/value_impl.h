// The representation of Value and Member. Include json/value.h, not this file.
//
// A Value is 16 bytes. Byte 15 is a tag: bits 0-2 the Kind, bit 3 set when a text (string,
// number literal or raw JSON) of at most 15 bytes sits inline in bytes 0-14, bits 4-7 that
// inline length. Otherwise bytes 0-7 hold a pointer and bytes 8-14 a 56-bit size: the bytes
// of a longer text (exactly sized, never changed), or the elements of an array or the
// members of an object. A container's block carries its capacity in the 8 bytes before the
// first element; an empty container owns no block. All zero bytes is null.
//
// Containers own their children through those blocks, so copy, comparison and destruction
// walk the tree without recursion.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace rz::json {

namespace detail {
struct Access;
}

class Value {
 public:
  Value() noexcept { std::memset(b_, 0, sizeof b_); }
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept : Value() {
    b_[0] = b ? 1 : 0;
    b_[kTag] = static_cast<unsigned char>(Kind::Bool);
  }
  Value(std::string_view s) : Value() { initText(Kind::String, s); }
  Value(const char* s) : Value(s ? std::string_view(s) : std::string_view()) {}
  Value(const std::string& s) : Value(std::string_view(s)) {}
  // Without these, Value(5) or Value(&x) would silently become a boolean.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T)
  = delete;
  template <class T>
  requires(!std::is_same_v<std::remove_cv_t<T>, char>) Value(T*)
  = delete;

  // `literal` must be a valid JSON number text; it is kept byte for byte.
  static Value number(std::string_view literal);
  static Value number(std::int64_t n);
  static Value array() noexcept { return Value(Kind::Array); }
  static Value object() noexcept { return Value(Kind::Object); }
  // `jsonText` must be valid JSON; the writers emit it unchanged in every mode.
  static Value raw(std::string_view jsonText);

  Value(const Value& other);
  Value(Value&& other) noexcept {
    std::memcpy(b_, other.b_, sizeof b_);
    std::memset(other.b_, 0, sizeof other.b_);
  }
  Value& operator=(const Value& other);
  // Through a temporary: `other` may live inside this value (v = std::move(v[0])).
  Value& operator=(Value&& other) noexcept {
    Value tmp(std::move(other));
    swap(tmp);
    return *this;
  }
  ~Value() {
    if (ownsMemory()) release();
  }

  Kind kind() const noexcept { return static_cast<Kind>(b_[kTag] & kKindMask); }
  bool isNull() const noexcept { return kind() == Kind::Null; }
  bool isBool() const noexcept { return kind() == Kind::Bool; }
  bool isNumber() const noexcept { return kind() == Kind::Number; }
  bool isString() const noexcept { return kind() == Kind::String; }
  bool isArray() const noexcept { return kind() == Kind::Array; }
  bool isObject() const noexcept { return kind() == Kind::Object; }

  // The boolean; false for any other kind.
  bool boolean() const noexcept { return isBool() && b_[0] != 0; }
  // A string's text or a number's literal; empty for every other kind.
  std::string_view text() const noexcept {
    return isString() || isNumber() ? storedText() : std::string_view();
  }

  // Elements of an array or members of an object; 0 for every other kind.
  std::size_t size() const noexcept { return isArray() || isObject() ? storedSize() : 0; }

  // Arrays. Indexes must be below size(); push and erase invalidate pointers to elements.
  const Value& operator[](std::size_t i) const noexcept {
    assert(isArray() && i < storedSize());
    return elems()[i];
  }
  Value& operator[](std::size_t i) noexcept {
    assert(isArray() && i < storedSize());
    return elems()[i];
  }
  // Appends to an array (a value of any other kind is first replaced by an empty array).
  void push(Value v);
  void erase(std::size_t index);
  const Value* begin() const noexcept { return isArray() ? elems() : nullptr; }
  const Value* end() const noexcept { return isArray() ? elems() + storedSize() : nullptr; }
  Value* begin() noexcept { return isArray() ? elems() : nullptr; }
  Value* end() noexcept { return isArray() ? elems() + storedSize() : nullptr; }

  // Objects. find gives nothing for a missing member or a value that is not an object.
  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;
  // Inserts or replaces member `key` (a value of any other kind is first replaced by an empty
  // object). The reference stays valid until the next set or remove on this object.
  Value& set(std::string_view key, Value v);
  bool remove(std::string_view key);
  // Members in ascending byte order of their keys; empty for every other kind.
  inline const Member* members() const noexcept;
  inline const Member* membersEnd() const noexcept;
  inline Member* members() noexcept;
  inline Member* membersEnd() noexcept;

  // Same kind and same contents; numbers and raw texts compare by their text.
  bool operator==(const Value& other) const;

  void swap(Value& other) noexcept {
    unsigned char t[sizeof b_];
    std::memcpy(t, b_, sizeof b_);
    std::memcpy(b_, other.b_, sizeof b_);
    std::memcpy(other.b_, t, sizeof b_);
  }

 private:
  friend struct detail::Access;
  friend struct Member;

  static_assert(std::endian::native == std::endian::little, "the size shares a word with the tag");

  static constexpr int kTag = 15;
  static constexpr unsigned char kKindMask = 0x07;
  static constexpr unsigned char kInline = 0x08;
  static constexpr std::size_t kInlineMax = 15;
  static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << 56) - 1;

  explicit Value(Kind k) noexcept : Value() { b_[kTag] = static_cast<unsigned char>(k); }

  bool isInline() const noexcept { return (b_[kTag] & kInline) != 0; }
  template <class T = void>
  T* ptr() const noexcept {
    void* p;
    std::memcpy(&p, b_, sizeof p);
    return static_cast<T*>(p);
  }
  void setPtr(void* p) noexcept { std::memcpy(b_, &p, sizeof p); }
  std::size_t storedSize() const noexcept {
    std::uint64_t w;
    std::memcpy(&w, b_ + 8, sizeof w);
    return static_cast<std::size_t>(w & kSizeMask);
  }
  void setSize(std::size_t n) noexcept {
    std::uint64_t w =
        (static_cast<std::uint64_t>(n) & kSizeMask) | (static_cast<std::uint64_t>(b_[kTag]) << 56);
    std::memcpy(b_ + 8, &w, sizeof w);
  }
  // The text of a string, number or raw value.
  std::string_view storedText() const noexcept {
    if (isInline())
      return {reinterpret_cast<const char*>(b_), static_cast<std::size_t>(b_[kTag] >> 4u)};
    return {ptr<const char>(), storedSize()};
  }
  Value* elems() const noexcept { return ptr<Value>(); }
  bool ownsMemory() const noexcept {
    return !isInline() && b_[kTag] >= static_cast<unsigned char>(Kind::Number) && ptr() != nullptr;
  }

  void initText(Kind k, std::string_view s);
  void release() noexcept;

  alignas(8) unsigned char b_[16];
};

// One member of an object: its key and its value. Keys never change in place, so that the
// object stays in order.
struct Member {
  std::string_view key() const noexcept { return key_.storedText(); }
  const Value& value() const noexcept { return value_; }
  Value& value() noexcept { return value_; }

 private:
  friend class Value;
  friend struct detail::Access;
  Member(Value key, Value value) noexcept : key_(std::move(key)), value_(std::move(value)) {}

  Value key_;
  Value value_;
};

static_assert(sizeof(Value) == 16);
static_assert(sizeof(Member) == 32);

const Member* Value::members() const noexcept {
  return isObject() ? ptr<const Member>() : nullptr;
}
const Member* Value::membersEnd() const noexcept {
  return isObject() ? ptr<const Member>() + storedSize() : nullptr;
}
Member* Value::members() noexcept {
  return isObject() ? ptr<Member>() : nullptr;
}
Member* Value::membersEnd() noexcept {
  return isObject() ? ptr<Member>() + storedSize() : nullptr;
}

inline void swap(Value& a, Value& b) noexcept {
  a.swap(b);
}

}  // namespace rz::json
