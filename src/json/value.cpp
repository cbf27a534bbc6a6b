#include "json/value.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "json/access.h"
#include "json/lexical.h"

namespace rz::json {

namespace {

// A container block: an 8-byte capacity word, then the elements. The word is also where
// destroyTree keeps its way back up.
constexpr std::size_t kHeader = 8;

template <class T>
T* allocBlock(std::size_t cap) {
  if (cap > (SIZE_MAX - kHeader) / sizeof(T)) throw std::bad_alloc();
  auto* raw = static_cast<unsigned char*>(::operator new(kHeader + cap * sizeof(T)));
  const std::uint64_t word = cap;
  std::memcpy(raw, &word, sizeof word);
  return reinterpret_cast<T*>(raw + kHeader);
}

void freeBlock(void* elems) noexcept {
  ::operator delete(static_cast<unsigned char*>(elems) - kHeader);
}

std::size_t blockCapacity(const void* elems) noexcept {
  if (elems == nullptr) return 0;
  std::uint64_t word;
  std::memcpy(&word, static_cast<const unsigned char*>(elems) - kHeader, sizeof word);
  return static_cast<std::size_t>(word);
}

void setBlockWord(void* elems, const void* p) noexcept {
  std::memcpy(static_cast<unsigned char*>(elems) - kHeader, &p, sizeof p);
}

unsigned char* blockWordPtr(const void* elems) noexcept {
  unsigned char* p;
  std::memcpy(&p, static_cast<const unsigned char*>(elems) - kHeader, sizeof p);
  return p;
}

// Moves n elements into fresh storage; the sources are left null and need no destruction.
template <class T>
void relocate(T* dst, T* src, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) new (dst + i) T(std::move(src[i]));
}

std::size_t grownCapacity(std::size_t cap) {
  return cap < 4 ? 4 : cap * 2;
}

bool isContainer(Kind k) {
  return k == Kind::Array || k == Kind::Object;
}

// Byte order of member names, compared in line: names are short and usually differ in their
// first bytes, where a call to memcmp costs more than the comparison itself. Member lookup is
// the inner loop of every walk over a vault's entries.
int compareKeys(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const Member* lowerBound(const Member* b, const Member* e, std::string_view key) noexcept {
  return std::lower_bound(b, e, key, [](const Member& m, std::string_view k) {
    return compareKeys(m.key(), k) < 0;
  });
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

void Value::initText(Kind k, std::string_view s) {
  if (s.size() <= kInlineMax) {
    if (!s.empty()) std::memcpy(b_, s.data(), s.size());
    b_[kTag] = static_cast<unsigned char>(static_cast<unsigned>(k) | kInline | (s.size() << 4));
    return;
  }
  if (s.size() > kSizeMask) throw std::length_error("json: text too long");
  void* p = ::operator new(s.size());
  std::memcpy(p, s.data(), s.size());
  setPtr(p);
  b_[kTag] = static_cast<unsigned char>(k);
  setSize(s.size());
}

Value Value::number(std::string_view literal) {
  assert(!literal.empty() && detail::scanNumber(literal) == literal.size());
  return detail::Access::text(Kind::Number, literal);
}

Value Value::number(std::int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  return detail::Access::text(Kind::Number, std::string_view(buf, r.ptr - buf));
}

Value Value::raw(std::string_view jsonText) {
  return detail::Access::text(Kind::Raw, jsonText);
}

Value::Value(const Value& other) : Value() {
  if (!other.ownsMemory()) {
    std::memcpy(b_, other.b_, sizeof b_);
  } else if (!isContainer(other.kind())) {
    initText(other.kind(), other.storedText());
  } else {
    // Built aside so that a failed allocation half-way frees what was made.
    Value tmp;
    detail::Access::copyTree(tmp, other);
    swap(tmp);
  }
}

Value& Value::operator=(const Value& other) {
  Value tmp(other);
  swap(tmp);
  return *this;
}

void Value::release() noexcept {
  const Kind k = kind();
  if (isContainer(k)) {
    detail::Access::destroyTree(ptr(), storedSize(), k == Kind::Object);
  } else {
    ::operator delete(ptr());
  }
}

// ---- arrays ------------------------------------------------------------------------------

void Value::push(Value v) {
  if (!isArray()) *this = array();
  const std::size_t n = storedSize();
  Value* e = elems();
  if (n == blockCapacity(e)) {
    Value* grown = allocBlock<Value>(grownCapacity(n));
    relocate(grown, e, n);
    if (e != nullptr) freeBlock(e);
    setPtr(grown);
    e = grown;
  }
  new (e + n) Value(std::move(v));
  setSize(n + 1);
}

void Value::erase(std::size_t index) {
  const std::size_t n = size();
  if (!isArray() || index >= n) return;
  Value* e = elems();
  e[index].~Value();
  relocate(e + index, e + index + 1, n - index - 1);
  setSize(n - 1);
}

// ---- objects -----------------------------------------------------------------------------

const Value* Value::find(std::string_view key) const noexcept {
  const Member* b = members();
  const Member* e = membersEnd();
  const Member* it = lowerBound(b, e, key);
  return it != e && compareKeys(it->key(), key) == 0 ? &it->value_ : nullptr;
}

Value* Value::find(std::string_view key) noexcept {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

Value& Value::set(std::string_view key, Value v) {
  if (!isObject()) *this = object();
  Member* b = members();
  const std::size_t n = storedSize();
  const std::size_t pos = static_cast<std::size_t>(lowerBound(b, b + n, key) - b);
  if (pos < n && b[pos].key() == key) {
    b[pos].value_ = std::move(v);
    return b[pos].value_;
  }
  Value k(key);
  if (n == blockCapacity(b)) {
    Member* grown = allocBlock<Member>(grownCapacity(n));
    relocate(grown, b, pos);
    relocate(grown + pos + 1, b + pos, n - pos);
    if (b != nullptr) freeBlock(b);
    setPtr(grown);
    b = grown;
  } else {
    for (std::size_t j = n; j > pos; --j) new (b + j) Member(std::move(b[j - 1]));
  }
  new (b + pos) Member(std::move(k), std::move(v));
  setSize(n + 1);
  return b[pos].value_;
}

bool Value::remove(std::string_view key) {
  Member* b = members();
  const std::size_t n = size();
  const std::size_t pos = static_cast<std::size_t>(lowerBound(b, b + n, key) - b);
  if (pos == n || b[pos].key() != key) return false;
  b[pos].~Member();
  relocate(b + pos, b + pos + 1, n - pos - 1);
  setSize(n - 1);
  return true;
}

bool Value::operator==(const Value& other) const {
  return detail::Access::equalTree(*this, other);
}

// ---- tree walks --------------------------------------------------------------------------

namespace detail {

Value Access::takeArray(std::vector<Value>& from, std::size_t start) {
  const std::size_t n = from.size() - start;
  Value v = Value::array();
  if (n == 0) return v;
  Value* e = allocBlock<Value>(n);
  relocate(e, from.data() + start, n);
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(start), from.end());
  v.setPtr(e);
  v.setSize(n);
  return v;
}

Value Access::takeObject(std::vector<Member>& from, std::size_t start) {
  std::size_t n = from.size() - start;
  Value v = Value::object();
  if (n == 0) return v;
  Member* m = allocBlock<Member>(n);
  relocate(m, from.data() + start, n);
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(start), from.end());
  v.setPtr(m);
  v.setSize(n);
  // Text written by this program is already in order; anything else is sorted once here.
  bool ordered = true;
  for (std::size_t i = 1; i < n && ordered; ++i) ordered = m[i - 1].key() < m[i].key();
  if (!ordered) {
    std::stable_sort(m, m + n, [](const Member& a, const Member& b) { return a.key() < b.key(); });
    std::size_t w = 0;
    for (std::size_t r = 0; r < n; ++r) {
      if (r + 1 < n && m[r].key() == m[r + 1].key()) continue;  // a later duplicate wins
      if (w != r) m[w] = std::move(m[r]);
      ++w;
    }
    for (std::size_t i = w; i < n; ++i) m[i].~Member();
    v.setSize(w);
  }
  return v;
}

// Depth-first with an explicit stack. Each container is allocated at its final size before
// its children are copied, and its size counts only the children made so far, so a failed
// allocation leaves a tree that destroys cleanly.
void Access::copyTree(Value& dst, const Value& src) {
  auto shell = [](Value& d, const Value& s) {
    d.b_[Value::kTag] = static_cast<unsigned char>(s.kind());
    const std::size_t n = s.storedSize();
    if (n == 0) return false;
    d.setPtr(s.isObject() ? static_cast<void*>(allocBlock<Member>(n))
                          : static_cast<void*>(allocBlock<Value>(n)));
    return true;
  };
  struct Frame {
    const Value* src;
    Value* dst;
  };
  std::vector<Frame> stack;
  if (!shell(dst, src)) return;
  stack.push_back({&src, &dst});
  while (!stack.empty()) {
    const Frame f = stack.back();
    const std::size_t i = f.dst->storedSize();
    if (i == f.src->storedSize()) {
      stack.pop_back();
      continue;
    }
    const Value* s;
    Value* d;
    if (f.src->isObject()) {
      const Member& sm = f.src->ptr<const Member>()[i];
      Member* dm = new (f.dst->ptr<Member>() + i) Member(Value(sm.key_), Value());
      s = &sm.value_;
      d = &dm->value_;
    } else {
      s = f.src->elems() + i;
      d = new (f.dst->elems() + i) Value();
    }
    f.dst->setSize(i + 1);
    if (!isContainer(s->kind())) {
      *d = *s;
    } else if (shell(*d, *s)) {
      stack.push_back({s, d});
    }
  }
}

namespace {
// Kind and own contents equal; for containers only the sizes are compared here.
bool shallowEqual(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.boolean() == b.boolean();
    case Kind::Array:
    case Kind::Object:
      return a.size() == b.size();
    default:
      return Access::storedText(a) == Access::storedText(b);
  }
}
}  // namespace

bool Access::equalTree(const Value& a, const Value& b) {
  if (!shallowEqual(a, b)) return false;
  if (a.size() == 0) return true;
  struct Frame {
    const Value* a;
    const Value* b;
    std::size_t i;
  };
  std::vector<Frame> stack{{&a, &b, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i == f.a->storedSize()) {
      stack.pop_back();
      continue;
    }
    const std::size_t i = f.i++;
    const Value* x;
    const Value* y;
    if (f.a->isObject()) {
      const Member& mx = f.a->ptr<const Member>()[i];
      const Member& my = f.b->ptr<const Member>()[i];
      if (mx.key() != my.key()) return false;
      x = &mx.value_;
      y = &my.value_;
    } else {
      x = f.a->elems() + i;
      y = f.b->elems() + i;
    }
    if (!shallowEqual(*x, *y)) return false;
    if (x->size() > 0) stack.push_back({x, y, 0});
  }
  return true;
}

// Pointer reversal, so that neither the stack nor the heap is needed however deep the tree:
// on the way down, the capacity word of a child's block takes the address of the slot the
// child occupied in its parent, and that slot, no longer needed, takes the parent's element
// pointer and kind. Children are taken from the end, so the slot's index is the count of
// children the parent has left.
void Access::destroyTree(void* elems, std::size_t n, bool object) noexcept {
  auto* cur = static_cast<unsigned char*>(elems);
  setBlockWord(cur, nullptr);
  for (;;) {
    while (n > 0) {
      --n;
      unsigned char* slot;
      Value* child;
      if (object) {
        Member* m = reinterpret_cast<Member*>(cur) + n;
        m->key_.~Value();
        slot = reinterpret_cast<unsigned char*>(m);
        child = &m->value_;
      } else {
        child = reinterpret_cast<Value*>(cur) + n;
        slot = reinterpret_cast<unsigned char*>(child);
      }
      if (!isContainer(child->kind()) || child->ptr() == nullptr) {
        child->~Value();
        continue;
      }
      auto* next = child->ptr<unsigned char>();
      const std::size_t childSize = child->storedSize();
      const bool childObject = child->isObject();
      std::memcpy(slot, &cur, sizeof cur);
      slot[sizeof cur] = object ? 1 : 0;
      setBlockWord(next, slot);
      cur = next;
      n = childSize;
      object = childObject;
    }
    unsigned char* const up = blockWordPtr(cur);
    freeBlock(cur);
    if (up == nullptr) return;
    std::memcpy(&cur, up, sizeof cur);
    object = up[sizeof cur] != 0;
    n = static_cast<std::size_t>(up - cur) / (object ? sizeof(Member) : sizeof(Value));
  }
}

}  // namespace detail

// ---- reading helpers ---------------------------------------------------------------------

std::string_view textOf(const Value* v) {
  return v != nullptr && v->isString() ? v->text() : std::string_view();
}

std::string_view textOf(const Value& obj, std::string_view key) {
  return textOf(obj.find(key));
}

bool isTrue(const Value& obj, std::string_view key) {
  const Value* v = obj.find(key);
  return v != nullptr && v->boolean();
}

}  // namespace rz::json
