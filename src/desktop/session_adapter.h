// The account session seen through FillSession.
#pragma once

#include "account/session.h"
#include "desktop/fill_session.h"

namespace rz::desktop {

// Each override here forwards its call unchanged to the wrapped account session and returns that
// session's result.
class SessionAdapter final : public FillSession {
 public:
  explicit SessionAdapter(account::Session& s) : s_(s) {}
  bool Unlocked() override { return s_.Unlocked(); }
  account::EntryList Entries() override { return s_.Entries(); }
  void touch() override { s_.touch(); }
  Status Mutate(const account::Change& change) override { return s_.Mutate(change); }
  void lockIfIdle() override { s_.lockIfIdle(); }

 private:
  // Not owned: the wrapped session must outlive this adapter.
  account::Session& s_;
};

}  // namespace rz::desktop
