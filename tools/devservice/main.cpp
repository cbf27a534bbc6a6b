// ravlo-devservice: a local stand-in for the account service, for development and tests.
//
//   ravlo-devservice [--port N] [--data DIR] [--demo] [--control] [--port-file FILE]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "demo.h"
#include "platform/heap.h"
#include "service.h"
#include "store.h"
#include "web/http_server.h"

namespace {

// Serializes lines written by say, which the service also calls, so two lines never interleave.
std::mutex outMu;

void say(const std::string& line) {
  std::lock_guard lock(outMu);
  std::cout << line << std::endl;
}

int usage() {
  std::cerr << "usage: ravlo-devservice [--port N] [--data DIR] [--demo] [--control] "
               "[--port-file FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string dataDir, portFile;
  bool demo = false, control = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the argument after a flag by advancing i; returns null when the flag is last, which
    // ends in usage().
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--port") {
      const char* v = next();
      if (!v) return usage();
      // atoi gives 0 for text that is not a number, the same as leaving --port out.
      port = std::atoi(v);
    } else if (a == "--data") {
      const char* v = next();
      if (!v) return usage();
      dataDir = v;
    } else if (a == "--port-file") {
      const char* v = next();
      if (!v) return usage();
      portFile = v;
    } else if (a == "--demo") {
      demo = true;
    } else if (a == "--control") {
      control = true;
    } else {
      return usage();
    }
  }

  rz::platform::keepLargeBuffers();
  rz::devservice::Store store(dataDir);
  rz::devservice::Service service(store, control, say);
  auto server = rz::web::listen("127.0.0.1", port);
  if (!server.ok()) {
    std::cerr << "ravlo-devservice: " << server.error().text() << "\n";
    return 1;
  }
  // Uses the port the server reports rather than the requested one, which matters when port is 0.
  const std::string address = "http://127.0.0.1:" + std::to_string(server->port());
  if (demo) {
    auto c = rz::devservice::createDemo(service);
    say("Compte de démonstration");
    say("  email             : " + c.email);
    say("  mot de passe      : " + c.master);
    say("  clé secrète       : " + c.secret);
  }
  if (!portFile.empty()) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the rename puts it under its final name for a reader to find.
    std::ofstream(portFile + ".tmp") << server->port() << "\n";
    std::rename((portFile + ".tmp").c_str(), portFile.c_str());
  }
  say("ravlo-devservice: " + address);
  // serve returns only with an error, so reaching the lines after it is always a failure exit.
  rz::Error err = server->serve(
      [&service](rz::web::ReplyWriter& w, rz::web::Request& r) { service.handle(w, r); });
  std::cerr << "ravlo-devservice: " << err.text() << "\n";
  return 1;
}
