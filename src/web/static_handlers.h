// The page and the icon, both built into the executable.
#pragma once

#include "web/message.h"

namespace rz::web {

// The page, only at "/" with this run's Host and the token in "t"; any method.
void handleIndex(ReplyWriter& w, Request& req);
// The icon, to any method and any Host.
void handleIcon(ReplyWriter& w, Request& req);

}  // namespace rz::web
