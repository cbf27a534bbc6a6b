/*
 * Builds the local API router. Value-returning handlers are wrapped by api, which answers 200
 * through web::guard, and session handlers by bindSession, which lets them write their own reply.
 * Every route captures App or its session by reference, so both must outlive the router. Fill and
 * exit run on detached threads, so the handler returns its reply without waiting.
 */
#include "app/app.h"

#include <chrono>
#include <thread>

#include "account/handlers.h"
#include "account/login_rules.h"
#include "app/browser.h"
#include "app/version.h"
#include "base/error_json.h"
#include "config/config.h"
#include "config/fs.h"
#include "desktop/autostart.h"
#include "desktop/desktop_state.h"
#include "desktop/fill.h"
#include "vault/endpoints.h"
#include "web/api.h"
#include "web/static_handlers.h"

namespace rz::app {
namespace {

json::Value targetJSON(const desktop::Target& t) {
  json::Value v = json::Value::object();
  v.set("app", json::Value(t.App));
  v.set("title", json::Value(t.Title));
  return v;
}

// Wraps a handler that answers with a value into a guarded API route.
using ValueHandler = std::function<json::Value(const json::Value& req)>;
// Whatever the handler returns is written with status 200.
web::Handler api(ValueHandler h) {
  return web::guard([h = std::move(h)](web::ReplyWriter& w, const web::Request&,
                                       const json::Value& req) { web::writeJSON(w, 200, h(req)); });
}

}  // namespace

void openPage(App& app) {
  desktop::holdTracking(app.desk.state, app.desk.clock);
  openBrowser(pageAddress(web::apiPort, web::apiToken));
}

json::Value handleCmd(App& app, const json::Value& req) {
  const json::Value* cmd = req.find("cmd");
  // A missing or non-string "cmd" gives an empty word, which matches no command and still answers
  // ok.
  std::string_view word = cmd && cmd->isString() ? cmd->text() : std::string_view();
  if (word == "fill") {
    // The detached thread holds app by reference, so app must live until the fill finishes.
    std::thread([&app] { desktop::doFill(app.desk); }).detach();
  } else if (word == "open") {
    openPage(app);
  }
  return okReply();
}

json::Value handleQuit(App& app) {
  // The session is locked and the run-info file removed before replying. The exit follows 200 ms
  // later, so the ok reply can be written first.
  app.sess.Lock();
  config::fs::removeFile(config::runInfoPath());
  std::thread([&app] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.exit(0);
  }).detach();
  return okReply();
}

json::Value handleState(App& app, const json::Value& req) {
  const config::Config cfg = config::loadConfig();
  // The takePick flag from the request goes to takeForState. "pick" appears in the reply only when
  // the snapshot holds one.
  const desktop::StateSnapshot snap =
      desktop::takeForState(app.desk.state, json::isTrue(req, "takePick"));
  const bool unlocked = app.sess.Unlocked();
  const bool autostart = app.desk.autostart.autostartEnabled();

  json::Value v = json::Value::object();
  v.set("autostart", json::Value(autostart));
  v.set("build", json::Value(buildStamp));
  v.set("email", json::Value(cfg.Email));
  v.set("hotkey", json::Value(app.hotkeyLabel));
  v.set("msg", json::Value(snap.msg));
  v.set("os", json::Value(osName));
  if (snap.pick) v.set("pick", targetJSON(*snap.pick));
  // With no saved server, this reports kDefaultServer, the same address normServer gives for an
  // empty entry.
  v.set("server",
        json::Value(cfg.Server.empty() ? std::string(account::kDefaultServer) : cfg.Server));
  v.set("target", targetJSON(snap.target));
  v.set("typing", json::Value(""));
  v.set("unlocked", json::Value(unlocked));
  v.set("version", json::Value(appVersion));
  return v;
}

web::Router routes(App& app) {
  account::Session& sess = app.sess;
  web::Router r;
  r.add("/", web::handleIndex);
  r.add("/icon.png", web::handleIcon);
  r.add("/api/cmd", api([&app](const json::Value& q) { return handleCmd(app, q); }));
  r.add("/api/state", api([&app](const json::Value& q) { return handleState(app, q); }));
  // Binds a handler whose first parameter is the session into a guarded route. Unlike api, the
  // handler chooses its own status and reply.
  auto bindSession = [&sess](auto fn) {
    return web::guard([&sess, fn](web::ReplyWriter& w, const web::Request& req,
                                  const json::Value& q) { fn(sess, w, req, q); });
  };
  r.add("/api/login", bindSession(account::handleLogin));
  r.add("/api/factor", bindSession(account::handleFactor));
  r.add("/api/lock", bindSession(account::handleLock));
  r.add("/api/sync", bindSession(account::handleSync));
  r.add("/api/quit", api([&app](const json::Value&) { return handleQuit(app); }));
  r.add("/api/list", api([&sess](const json::Value& q) { return vault::handleList(sess, q); }));
  r.add("/api/type",
        api([&app](const json::Value& q) { return desktop::handleType(app.desk, q); }));
  r.add("/api/secret", api([&sess](const json::Value& q) { return vault::handleSecret(sess, q); }));
  r.add("/api/gen", api([](const json::Value& q) { return vault::handleGen(q); }));
  r.add("/api/save", api([&sess](const json::Value& q) { return vault::handleSave(sess, q); }));
  r.add("/api/unassoc",
        api([&sess](const json::Value& q) { return vault::handleUnassoc(sess, q); }));
  r.add("/api/autostart", api([&app](const json::Value& q) {
          return desktop::handleAutostart(app.desk.autostart, q);
        }));
  return r;
}

}  // namespace rz::app
