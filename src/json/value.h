// The JSON value model shared by the account side, the vault and the local API.
//
// Numbers keep their literal text and are never converted. Object members are unique and
// iterate in ascending byte order of their names. Destruction never recurses, so a deeply
// nested value cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rz::json {

// Raw: JSON text written earlier, emitted verbatim by the writers. It serves the sealed blob,
// whose members must come out as "iv" then "ct" against the byte order of every other object.
enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object, Raw };

class Value;
struct Member;

// PUBLIC API (fixed; other subsystems code against it):
//
//   Value()                      null
//   Value(std::nullptr_t)        null
//   Value(bool)
//   Value(std::string_view) / Value(const char*) / Value(const std::string&)   a JSON string (UTF-8)
//   static Value number(std::string_view literal)   literal must be a valid JSON number text
//   static Value number(std::int64_t)
//   static Value array()   static Value object()
//   static Value raw(std::string_view jsonText)   written verbatim (caller guarantees valid JSON)
//   copy (deep), move (cheap), destructor (iterative)
//
//   Kind kind() const; isNull() isBool() isNumber() isString() isArray() isObject()
//   bool boolean() const                 the boolean; false for any other kind
//   std::string_view text() const        string: its text; number: its literal; else empty
//
//   Arrays and objects:
//   std::size_t size() const             elements or members; 0 for scalars
//   Arrays:
//   const Value& operator[](std::size_t) const;  Value& operator[](std::size_t)
//   void push(Value)                     append
//   void erase(std::size_t index)
//   const Value* begin()/end()           contiguous elements
//   Objects:
//   const Value* find(std::string_view key) const;  Value* find(std::string_view key)
//   Value& set(std::string_view key, Value v)   insert or replace; returns the stored value
//   bool remove(std::string_view key)
//   const Member* members() const / membersEnd()    contiguous, ascending byte order of key
//   Member: std::string_view key() const;  const Value& value() const;  Value& value()
//
//   bool operator==(const Value&) const   same kind and same contents (numbers by literal text)
//
// The definition of the class lives in value_impl.h so that its representation can be tuned
// for memory without touching callers.

}  // namespace rz::json

#include "json/value_impl.h"

namespace rz::json {

// The text of a value as the vault and the local API read members: a JSON string gives its
// text, anything else (absent, null, number, boolean, array, object) the empty text.
std::string_view textOf(const Value* v);
inline std::string_view textOf(const Value& v) { return textOf(&v); }
// textOf of member `key` of `obj` (empty when obj is not an object or lacks the member).
std::string_view textOf(const Value& obj, std::string_view key);
// True only when member `key` of `obj` is the boolean true.
bool isTrue(const Value& obj, std::string_view key);

}  // namespace rz::json
