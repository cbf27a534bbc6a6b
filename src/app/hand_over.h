// Handing the start command to an instance that is already running.
#pragma once

#include <string>

namespace rz::app {

// True when the instance named by run.json accepted the command (status 200 within 2 s).
bool signalRunning(const std::string& startCmd);

}  // namespace rz::app
