// The running instance: its session, desktop state and the local API's route table.
#pragma once

#include <string>

#include "account/session.h"
#include "desktop/context.h"
#include "web/router.h"

namespace rz::app {

struct App {
  account::Session& sess;
  desktop::DesktopContext& desk;
  std::string hotkeyLabel;  // set once before serving starts
  // How the process ends after /api/quit; the program exits, tests record it.
  std::function<void(int code)> exit;
};

// The start command's "open": hold the tracker, then open this run's page.
void openPage(App& app);

// Every route of the local API, each API route behind the guard.
web::Router routes(App& app);

// The handlers owned by the process itself.
json::Value handleCmd(App& app, const json::Value& req);
json::Value handleQuit(App& app);
json::Value handleState(App& app, const json::Value& req);

}  // namespace rz::app
