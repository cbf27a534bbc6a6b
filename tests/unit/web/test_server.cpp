/*
 * Starts one HTTP server on a system-chosen loopback port the first time testPort is called, then
 * serves it from a detached thread for the rest of the program. buildRoutes joins the product's
 * index and icon handlers with guarded API routes and plain handlers that echo request details.
 * start sets web::apiPort and web::apiToken before the server thread starts.
 */
#include "unit/web/test_server.h"

#include <thread>

#include "web/api.h"
#include "web/http_server.h"
#include "web/router.h"
#include "web/static_handlers.h"

namespace rz::webtest {

namespace {

web::Handler buildRoutes() {
  using web::ReplyWriter;
  using web::Request;
  web::Router r;
  r.add("/", web::handleIndex);
  r.add("/icon.png", web::handleIcon);
  r.add("/api/echo", web::guard([](ReplyWriter& w, const Request&, const json::Value& m) {
          json::Value out = json::Value::object();
          out.set("seen", m);
          web::writeJSON(w, 200, out);
        }));
  r.add("/api/locked", web::guard([](ReplyWriter& w, const Request&, const json::Value&) {
          web::errOut(w, Error::api(0, "locked"));
        }));
  r.add("/api/http429", web::guard([](ReplyWriter& w, const Request&, const json::Value&) {
          web::errOut(w, Error::api(429, "http_429"));
        }));
  r.add("/api/text", web::guard([](ReplyWriter& w, const Request&, const json::Value&) {
          web::errOut(w, Error("a<b & c>d"));
        }));
  r.add("/info", [](ReplyWriter& w, Request& req) {
    w.write(200, req.method() + "\n" + req.target() + "\n" + req.path() + "\n" + req.rawQuery() +
                     "\n" + req.host() + "\n" + std::string(req.header("X-Test").value_or("-")) +
                     "\n");
  });
  r.add("/noread", [](ReplyWriter& w, Request&) { w.write(200, "ok"); });
  r.add("/body10", [](ReplyWriter& w, Request& req) {
    auto body = req.readBody(10);
    w.write(200, body ? "[" + *body + "]" : "none");
  });
  return r.handler();
}

int start() {
  // Port 0 lets the system choose a free port, read back through port(). On failure testPort
  // returns 0 for the whole run.
  auto srv = web::listen("127.0.0.1", 0);
  if (!srv) return 0;
  // Never destroyed: connection threads may still run when the program exits.
  auto* server = new web::Server(std::move(*srv));
  web::apiPort = server->port();
  web::apiToken = kToken;
  // The routes are built on the server thread, and serve's result is discarded.
  std::thread([server] { (void)server->serve(buildRoutes()); }).detach();
  return web::apiPort;
}

}  // namespace

int testPort() {
  // The function-local static makes start run only once, even when several tests call testPort.
  static const int port = start();
  return port;
}

std::string testHost() {
  return "127.0.0.1:" + std::to_string(testPort());
}

}  // namespace rz::webtest
