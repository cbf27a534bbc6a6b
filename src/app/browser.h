// Opening an address in the user's default browser.
#pragma once

#include <string>

namespace rz::app {

// Starts the system's opener (hidden, not waited for); a failure to start it is ignored.
void openBrowser(const std::string& url);
// "http://127.0.0.1:<port>/?t=<token>"
std::string pageAddress(int port, const std::string& token);

}  // namespace rz::app
