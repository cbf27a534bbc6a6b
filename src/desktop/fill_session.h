// The part of the account session that the desktop side uses. The program hands in the real
// session through SessionAdapter; tests hand in a fake.
#pragma once

#include "account/session.h"
#include "base/error.h"

namespace rz::desktop {

class FillSession {
 public:
  virtual ~FillSession() = default;
  // Whether the session holds its key; not a use of the session.
  virtual bool Unlocked() = 0;
  // The login entries in vault order, readable after the session's lock is released.
  virtual account::EntryList Entries() = 0;
  // Records a use for the idle lock.
  virtual void touch() = 0;
  virtual Status Mutate(const account::Change& change) = 0;
  // One application of the idle rule; may lock the session.
  virtual void lockIfIdle() = 0;
};

}  // namespace rz::desktop
