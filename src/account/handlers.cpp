/*
 * Connects the account Session to JSON routes. Each handler reads string members of the request
 * map, calls one Session method, and writes either a 200 JSON reply or the session's error through
 * web::errOut.
 */
#include "account/handlers.h"

#include <string>

#include "web/api.h"

namespace rz::account {
namespace {

std::string member(const json::Value& reqMap, std::string_view name) {
  return std::string(json::textOf(reqMap, name));
}

void replyOk(web::ReplyWriter& w) {
  json::Value ok = json::Value::object();
  ok.set("ok", true);
  web::writeJSON(w, 200, ok);
}

}  // namespace

void handleLogin(Session& sess, web::ReplyWriter& w, const web::Request&,
                 const json::Value& reqMap) {
  std::string master = member(reqMap, "master");
  Result<LoginResult> r = sess.Login(member(reqMap, "server"), member(reqMap, "email"), master,
                                     member(reqMap, "secret"));
  // The wipe comes before the error check, so the local copy of the master password is cleared
  // whether Login succeeded or failed.
  crypto::wipe(master.data(), master.size());
  if (!r) return web::errOut(w, r.error());
  json::Value out = json::Value::object();
  out.set("need", r->need);
  out.set("hint", r->hint);
  web::writeJSON(w, 200, out);
}

void handleFactor(Session& sess, web::ReplyWriter& w, const web::Request&,
                  const json::Value& reqMap) {
  Result<std::string> r = sess.Factor(member(reqMap, "code"));
  if (!r) return web::errOut(w, r.error());
  json::Value out = json::Value::object();
  out.set("need", *r);
  web::writeJSON(w, 200, out);
}

void handleLock(Session& sess, web::ReplyWriter& w, const web::Request&, const json::Value&) {
  sess.Lock();
  replyOk(w);
}

void handleSync(Session& sess, web::ReplyWriter& w, const web::Request&, const json::Value&) {
  if (Status st = sess.Sync(); !st) return web::errOut(w, st.error());
  replyOk(w);
}

}  // namespace rz::account
