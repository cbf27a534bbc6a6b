// Monotonic time and pauses behind one seam, so timing rules are tested without sleeping.
#pragma once

#include <chrono>
#include <thread>

namespace rz {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep(duration d) = 0;
};

class SystemClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(duration d) override { std::this_thread::sleep_for(d); }
};

// The clock of the running process.
inline Clock& systemClock() {
  static SystemClock c;
  return c;
}

}  // namespace rz
