// Internal door into Value's representation for the reader and the writers.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace rz::json::detail {

struct Access {
  // A string, number or raw value holding `s`, without checking it.
  static Value text(Kind k, std::string_view s) {
    Value v;
    v.initText(k, s);
    return v;
  }
  // The text of a string, number or raw value.
  static std::string_view storedText(const Value& v) noexcept { return v.storedText(); }

  // Moves from[start..] into a new array of exactly that size and drops them from `from`.
  static Value takeArray(std::vector<Value>& from, std::size_t start);
  // The same for an object: keys put in byte order, the last of equal keys kept.
  static Value takeObject(std::vector<Member>& from, std::size_t start);
  static Member member(Value key, Value value) noexcept {
    return Member(std::move(key), std::move(value));
  }

  // Tree walks without recursion, used by Value itself.
  static void copyTree(Value& dst, const Value& src);
  static bool equalTree(const Value& a, const Value& b);
  static void destroyTree(void* elems, std::size_t n, bool object) noexcept;
};

}  // namespace rz::json::detail
