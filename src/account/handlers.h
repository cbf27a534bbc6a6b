// The local API's account endpoints: /api/login, /api/factor, /api/lock and /api/sync.
// Bind the session with a lambda to get a web::ApiHandler.
#pragma once

#include "account/session.h"
#include "json/value.h"
#include "web/message.h"

namespace rz::account {

// {"need", "hint"} or the error reply.
void handleLogin(Session& sess, web::ReplyWriter& w, const web::Request& req,
                 const json::Value& reqMap);
// {"need"} or the error reply.
void handleFactor(Session& sess, web::ReplyWriter& w, const web::Request& req,
                  const json::Value& reqMap);
// {"ok": true}, always.
void handleLock(Session& sess, web::ReplyWriter& w, const web::Request& req,
                const json::Value& reqMap);
// {"ok": true} or the error reply.
void handleSync(Session& sess, web::ReplyWriter& w, const web::Request& req,
                const json::Value& reqMap);

}  // namespace rz::account
