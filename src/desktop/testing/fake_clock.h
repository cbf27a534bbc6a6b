// A clock whose pauses return at once: time moves only by what was slept, and every pause is
// recorded so tests can check the timing rules exactly.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace rz::desktop::testing {

class FakeClock final : public Clock {
 public:
  using ms = std::chrono::milliseconds;

  // Starts well after the zero instant, as a real monotonic clock does.
  FakeClock() : t_(time_point{} + std::chrono::hours(1)) {}

  time_point now() override {
    std::lock_guard lock(mu_);
    return t_;
  }
  void sleep(duration d) override {
    std::function<void(duration)> hook;
    {
      std::lock_guard lock(mu_);
      t_ += d;
      sleeps_.push_back(std::chrono::duration_cast<ms>(d));
      hook = onSleep_;
    }
    if (hook) hook(d);
  }
  void advance(duration d) {
    std::lock_guard lock(mu_);
    t_ += d;
  }
  // Runs after every pause, outside the clock's lock: lets a test change the world between steps.
  void onSleep(std::function<void(duration)> hook) {
    std::lock_guard lock(mu_);
    onSleep_ = std::move(hook);
  }
  std::vector<ms> sleeps() {
    std::lock_guard lock(mu_);
    return sleeps_;
  }
  void clearSleeps() {
    std::lock_guard lock(mu_);
    sleeps_.clear();
  }

 private:
  std::mutex mu_;
  time_point t_;
  std::vector<ms> sleeps_;
  std::function<void(duration)> onSleep_;
};

}  // namespace rz::desktop::testing
