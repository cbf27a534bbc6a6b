// The demo account that a newcomer unlocks on first run.
#pragma once

#include <string>

#include "service.h"

namespace rz::devservice {

struct DemoCredentials {
  std::string email, master, secret;
};

// Creates (or replaces) the demo account with fresh random credentials and a small vault.
DemoCredentials createDemo(Service& service);

}  // namespace rz::devservice
