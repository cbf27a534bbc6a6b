// ravlo-bureau: the desktop companion of the vault. One background process per user, serving its
// page on loopback and filling other applications on the hotkey.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "account/service_client.h"
#include "account/session.h"
#include "app/app.h"
#include "app/browser.h"
#include "app/command_line.h"
#include "app/hand_over.h"
#include "app/version.h"
#include "base/hex.h"
#include "config/config.h"
#include "crypto/backend.h"
#include "desktop/autostart.h"
#include "desktop/fill.h"
#include "desktop/hotkey.h"
#include "desktop/session_adapter.h"
#include "desktop/tracker.h"
#include "platform/heap.h"
#include "web/api.h"
#include "web/http_server.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the definitions of windows.h first.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

// Skips the program name. On Windows argv is ignored, and the wide command line is re-read and
// converted to UTF-8.
std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; wargv && i < n; ++i) {
    int len = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    // len counts the terminating null, which the string leaves out.
    std::string s(len > 0 ? static_cast<size_t>(len - 1) : 0, '\0');
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, s.data(), len, nullptr, nullptr);
    args.push_back(std::move(s));
  }
  if (wargv) LocalFree(wargv);
#else
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  return args;
}

// Raw writes: a GUI-subsystem program has no C runtime console, only the handles it inherited.
void writeOut(int fd, const std::string& text) {
#ifdef _WIN32
  HANDLE h = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
  // Loops because write may take only part of the text; an error or a zero return gives up
  // silently.
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
#endif
}

// Ends the process at once. On POSIX, _Exit runs no atexit handlers or static destructors, so the
// statics in main are not torn down under the detached threads.
[[noreturn]] void exitNow(int code) {
#ifdef _WIN32
  ExitProcess(static_cast<UINT>(code));
#else
  std::_Exit(code);
#endif
}

std::string newApiToken() {
  std::array<std::uint8_t, 32> raw{};
  // Without random bytes the process stops with code 1 rather than serve with a predictable token.
  if (!rz::crypto::randomBytes(raw).ok()) exitNow(1);
  return rz::toHex(raw);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rz;
  const app::CommandLine cl = app::parseCommandLine(arguments(argc, argv));
  if (cl.version) {
    writeOut(1, std::string(app::versionLine) + "\n");
    return 0;
  }
  // When app::signalRunning returns true for the start command, this process ends with 0 before
  // opening any port.
  if (app::signalRunning(cl.startCmd)) return 0;
  platform::keepLargeBuffers();

  web::apiToken = newApiToken();
  // Port 0 lets the system pick a free loopback port; the real one is read back below.
  auto server = web::listen("127.0.0.1", 0);
  if (!server.ok()) {
    writeOut(2, "Ravlo Zeveru : " + server.error().text() + "\n");
    return 1;
  }
  web::apiPort = server->port();
  (void)config::writeRunInfo({web::apiPort, web::apiToken});

  // Everything below lives as long as the process.
  static account::HttpTransport transport;
  static account::Session sess(transport, systemClock());
  if (auto cfg = config::loadConfig(); !cfg.Server.empty()) sess.setServer(cfg.Server);

  static desktop::DesktopState state;
  static desktop::SessionAdapter fillSession(sess);
  static desktop::DesktopContext desk{
      desktop::systemDesktop(), systemClock(), state, fillSession, desktop::systemAutostart(), [] {
        app::openBrowser(app::pageAddress(web::apiPort, web::apiToken));
      }};
  static app::App instance{sess, desk, {}, [](int code) { exitNow(code); }};

  // Detached, like the start-command thread below; nothing joins them, and they end with the
  // process.
  std::thread([] { desktop::trackTargets(desk); }).detach();
  instance.hotkeyLabel = desktop::startHotkey(desk.api, [] { desktop::doFill(desk); });

  // The start command runs on its own thread after 300 ms, while the main thread goes on to serve
  // requests.
  std::thread([cmd = cl.startCmd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (cmd == "fill") {
      desktop::doFill(desk);
    } else if (cmd == "open") {
      app::openPage(instance);
    }
  }).detach();

  (void)server->serve(app::routes(instance).handler());
  // Reached only if serve returns, which ends the process with code 1.
  exitNow(1);
}
