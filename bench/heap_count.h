// Heap bytes in use, counted through the replaced global allocation functions while `counting`
// is on. It defines operator new and delete: include it in one file of a benchmark program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rz::bench {

// While this is false, allocations still go through malloc and free but touch none of the
// counters; each call reads it with relaxed order.
inline std::atomic<bool> counting{false};
// Sums the usable size malloc reports for each counted block, which is at least the size
// requested, so it includes malloc's rounding; on platforms other than glibc it stays at 0.
inline std::atomic<std::int64_t> liveBytes{0};
inline std::atomic<std::int64_t> peakBytes{0};
inline std::atomic<std::int64_t> liveBlocks{0};

// Starts counting from zero.
inline void startCounting() {
  // The counters are zeroed before counting is turned on, so no allocation counted after the
  // switch is wiped by the reset.
  liveBytes = 0;
  peakBytes = 0;
  liveBlocks = 0;
  counting = true;
}

inline std::size_t blockSize(void* p) {
#if defined(__GLIBC__)
  return malloc_usable_size(p);
#else
  (void)p;
  return 0;
#endif
}

inline void* counted(std::size_t n) {
  // A request for 0 bytes is made for 1, so every successful new returns a distinct non-null
  // pointer.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (counting.load(std::memory_order_relaxed)) {
    const std::int64_t now = liveBytes += static_cast<std::int64_t>(blockSize(p));
    ++liveBlocks;
    std::int64_t peak = peakBytes.load();
    // On failure compare_exchange_weak reloads `peak`, so the loop ends once `now` is stored or
    // another thread has stored a value at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
  }
  return p;
}

inline void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  if (counting.load(std::memory_order_relaxed)) {
    liveBytes -= static_cast<std::int64_t>(blockSize(p));
    --liveBlocks;
  }
  std::free(p);
}

}  // namespace rz::bench

void* operator new(std::size_t n) {
  return rz::bench::counted(n);
}
void* operator new[](std::size_t n) {
  return rz::bench::counted(n);
}
// Turns the bad_alloc thrown by `counted` into the null pointer the nothrow form must return.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return rz::bench::counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept {
  rz::bench::uncounted(p);
}
void operator delete[](void* p) noexcept {
  rz::bench::uncounted(p);
}
// The size argument is ignored: the amount subtracted comes from the pointer through blockSize, as
// in the unsized forms.
void operator delete(void* p, std::size_t) noexcept {
  rz::bench::uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  rz::bench::uncounted(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  rz::bench::uncounted(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  rz::bench::uncounted(p);
}
