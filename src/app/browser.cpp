/*
 * Hands an address to the platform's opener without waiting for it, and builds the loopback page
 * address that carries the run token.
 */
#include "app/browser.h"

#include "platform/process.h"

namespace rz::app {

void openBrowser(const std::string& url) {
#ifdef _WIN32
  (void)platform::runProcess("rundll32", {"url.dll,FileProtocolHandler", url});
#else
  (void)platform::runProcess("xdg-open", {url});
#endif
}

std::string pageAddress(int port, const std::string& token) {
  return "http://127.0.0.1:" + std::to_string(port) + "/?t=" + token;
}

}  // namespace rz::app
