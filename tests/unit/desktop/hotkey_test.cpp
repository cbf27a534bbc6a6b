/*
 * Checks that startHotkey registers the hotkey on a loop thread of its own, reads messages there
 * and starts each fill on a separate thread. It returns the label shown to the user, or an empty
 * one when registration is refused. The loop ends on a quit message or when GetMessageW fails.
 */
#include "desktop/hotkey.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>

#include "desktop/testing/sim_desktop.h"

namespace rz::desktop::testing {
namespace {

// Counts fills, which run on threads of their own.
class Fills {
 public:
  // The lambda captures this, so the Fills object must outlive every fill thread it is handed to.
  std::function<void()> fn() {
    return [this] {
      std::lock_guard lock(mu_);
      ++n_;
      threads_.insert(std::this_thread::get_id());
      cv_.notify_all();
    };
  }
  bool waitFor(int n) {
    std::unique_lock lock(mu_);
    // Waits at most ten seconds for n fills; false means they did not all arrive.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return n_ >= n; });
  }
  int count() {
    std::lock_guard lock(mu_);
    return n_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
  std::set<std::thread::id> threads_;
};

TEST(HotkeyTest, RegistersOnTheLoopThreadAndStartsAFillPerPress) {
  SimDesktop sim;
  Fills fills;
  std::thread loop;
  EXPECT_EQ(startHotkey(sim, fills.fn(), &loop), "Ctrl + Alt + Espace");

  sim.postHotkey();
  sim.postMessage(0x0113);  // another message: ignored
  sim.postHotkey();
  ASSERT_TRUE(fills.waitFor(2));
  // The quit ends the loop, so join returns once both fills are counted.
  sim.postQuit();
  loop.join();
  EXPECT_EQ(fills.count(), 2);

  const std::uint32_t hotkeyThread = sim.hotkeyThread();
  EXPECT_NE(hotkeyThread, sim.threadIdOf(std::this_thread::get_id()));
  std::size_t getMessages = 0;
  for (const SimCall& c : sim.calls()) {
    if (c.name == "RegisterHotKey") {
      // RegisterHotKey is checked for a zero window argument, id 1 and one packed value.
      EXPECT_EQ(c.a, 0u);
      EXPECT_EQ(c.b, 1u);
      EXPECT_EQ(c.c, (std::uintptr_t{0x4003} << 16) | 0x20);
    }
    if (c.name == "GetMessageW") {
      ++getMessages;
      EXPECT_EQ(c.thread, hotkeyThread);
      EXPECT_EQ(c.a | c.b | c.c, 0u);
    }
  }
  // Two hotkeys, the other message and the quit make four reads, each with a, b and c all zero.
  EXPECT_EQ(getMessages, 4u);
  // Each fill on a thread of its own, none of them the loop's.
  for (auto id : fills.threads()) EXPECT_NE(sim.threadIdOf(id), hotkeyThread);
}

TEST(HotkeyTest, RefusedRegistrationGivesAnEmptyLabelAndNoLoop) {
  SimDesktop sim;
  sim.setHotkeyAvailable(false);
  Fills fills;
  std::thread task;
  EXPECT_EQ(startHotkey(sim, fills.fn(), &task), "");
  // A thread is still handed back and must be joined, but it never reads messages.
  task.join();
  EXPECT_EQ(sim.count("GetMessageW"), 0u);
}

TEST(HotkeyTest, FailingGetMessageEndsTheLoop) {
  SimDesktop sim;
  Fills fills;
  std::thread loop;
  ASSERT_EQ(startHotkey(sim, fills.fn(), &loop), "Ctrl + Alt + Espace");
  // With no quit message, the failure alone makes the loop return.
  sim.failGetMessage();
  loop.join();
  EXPECT_EQ(fills.count(), 0);
}

}  // namespace
}  // namespace rz::desktop::testing
