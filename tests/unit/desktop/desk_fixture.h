// A desktop context built from fakes: the simulated desktop, a clock that never sleeps, a session
// over a vault document given as JSON text, and a counter of page openings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/autostart.h"
#include "desktop/context.h"
#include "desktop/testing/fake_clock.h"
#include "desktop/testing/sim_desktop.h"
#include "json/json.h"
#include "vault/entry.h"

namespace rz::desktop::testing {

// Serves a vault document parsed from JSON text and logs each call by name under mu, so tests can
// count calls made from any thread.
class FakeSession final : public FillSession {
 public:
  // Replaces the whole document; text that does not parse fails the calling test.
  void load(std::string_view vaultJSON) {
    auto doc = json::parse(vaultJSON);
    ASSERT_TRUE(doc) << vaultJSON;
    std::lock_guard lock(mu);
    this->doc = std::make_shared<const json::Value>(std::move(*doc));
  }

  bool Unlocked() override {
    std::lock_guard lock(mu);
    events.push_back("Unlocked");
    return unlocked;
  }
  account::EntryList Entries() override {
    std::lock_guard lock(mu);
    events.push_back("Entries");
    account::EntryList list;
    // The list shares ownership of the document, so its item pointers stay valid even after Mutate
    // swaps in a new one.
    list.doc = doc;
    if (!doc) return list;
    // Without a document the list is empty; otherwise only items of an "entries" array that
    // vault::isLogin accepts are listed.
    if (const json::Value* entries = doc->find("entries"); entries && entries->isArray()) {
      for (const json::Value& e : *entries) {
        if (vault::isLogin(e)) list.items.push_back(&e);
      }
    }
    return list;
  }
  void touch() override {
    std::lock_guard lock(mu);
    events.push_back("touch");
  }
  // Applies the change to a copy, as the real session does with a fresh download.
  Status Mutate(const account::Change& change) override {
    std::lock_guard lock(mu);
    events.push_back("Mutate");
    // The hook runs and the call is logged before the lock check, so a locked Mutate is still
    // counted.
    if (onMutate) onMutate();
    if (!unlocked) return Error::api(0, "locked");
    // A document must have been loaded; on a failing change it stays untouched.
    json::Value copy = *doc;
    if (Status st = change(copy); !st) return st;
    doc = std::make_shared<const json::Value>(std::move(copy));
    // The change is kept even when mutateResult is an error.
    return mutateResult;
  }
  void lockIfIdle() override {
    std::lock_guard lock(mu);
    events.push_back("lockIfIdle");
    // Lets a test act at the moment of each idle check.
    if (onIdleCheck) onIdleCheck();
  }

  std::vector<std::string> eventLog() {
    std::lock_guard lock(mu);
    return events;
  }
  std::size_t countOf(const std::string& name) {
    std::lock_guard lock(mu);
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), name));
  }

  std::mutex mu;
  bool unlocked = true;
  std::shared_ptr<const json::Value> doc;
  Status mutateResult;
  std::function<void()> onMutate;
  std::function<void()> onIdleCheck;
  std::vector<std::string> events;
};

// A non-empty setError makes every set fail without changing enabled.
class FakeAutostart final : public Autostart {
 public:
  Status setAutostart(bool on) override {
    if (!setError.empty()) return Error(setError);
    enabled = on;
    return {};
  }
  bool autostartEnabled() override { return enabled; }
  bool enabled = false;
  std::string setError;
};

class DeskTest : public ::testing::Test {
 protected:
  SimDesktop sim;
  FakeClock clock;
  DesktopState state;
  FakeSession session;
  FakeAutostart autostart;
  std::atomic<int> pagesOpened{0};
  // Declared after the members it refers to, so those are constructed first; each page opening
  // increments pagesOpened.
  DesktopContext ctx{sim, clock, state, session, autostart, [this] { ++pagesOpened; }};

  // The app name the code sees is exe, the file name under a fixed folder.
  Hwnd addApp(const std::string& title, const std::string& exe) {
    return sim.addWindow({title, "C:\\Program Files\\Apps\\" + exe});
  }
  static Target targetOf(Hwnd w, std::string app, std::string title) {
    // The window handle is carried as decimal text.
    return {std::to_string(w), std::move(app), std::move(title)};
  }
};

// The two records of one key press as the receiving application sees them.
inline std::vector<KeyEvent> unicodeKeys(std::u16string_view units) {
  std::vector<KeyEvent> out;
  for (char16_t u : units) {
    // Each UTF-16 unit, including each half of a surrogate pair, gives a record with flags 4 and
    // then one with flags 6.
    out.push_back({0, static_cast<std::uint16_t>(u), 4});
    out.push_back({0, static_cast<std::uint16_t>(u), 6});
  }
  return out;
}
inline std::vector<KeyEvent> virtualKey(std::uint16_t vk) {
  // A virtual key press: the code with flags 0, then with flags 2.
  return {{vk, 0, 0}, {vk, 0, 2}};
}
// Joins sequences to build the expected keystrokes.
inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace rz::desktop::testing
