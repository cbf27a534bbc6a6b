// Starting child processes: hidden window and exact argument quoting on Windows, posix_spawn
// with output discarded on Linux.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace rz::platform {

struct SpawnOptions {
  bool wait = false;  // wait for the child and report its exit code
};

// Starts `program` (looked up on the executable search path) with `args`, input empty, output
// discarded, window hidden. With wait, the result is the exit code; without, 0 once started
// (the child is reaped in the background).
Result<int> runProcess(const std::string& program, const std::vector<std::string>& args,
                       SpawnOptions opt = {});

// The command line CreateProcessW receives for program and args, quoted so that the child's
// CommandLineToArgvW (and the C runtime) read back exactly the same arguments.
std::wstring windowsCommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

// Full path of the running executable.
Result<std::string> executablePath();

}  // namespace rz::platform
