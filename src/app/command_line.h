// The command line: "version", "fill" and "background", each with any leading "-" or "/".
#pragma once

#include <string>
#include <vector>

namespace rz::app {

struct CommandLine {
  bool version = false;           // print the version line and stop
  std::string startCmd = "open";  // "open", "fill" or "background"
};

// Arguments after the program name, in order. The scan stops at "version".
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace rz::app
