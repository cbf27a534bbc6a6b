/*
 * Holds this run's API token and port and builds the guard that each API route passes through: it
 * checks Host, method and token, reads at most kMaxApiBody of body, decodes it as a JSON object
 * and calls the handler with it. The reply helpers set JSON or plain-text headers before writing.
 */
#include "web/api.h"

#include <utility>

#include "base/error_json.h"
#include "json/json.h"

namespace rz::web {

std::string apiToken;
int apiPort = 0;

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Only the lengths leak through this early return, never where two texts of equal length differ.
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from ending the loop at the first difference.
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

bool tokenMatches(std::string_view presented) {
  // An unset token refuses every presented value, an empty one included.
  return !apiToken.empty() && constantTimeEquals(presented, apiToken);
}

std::string expectedHost() {
  return "127.0.0.1:" + std::to_string(apiPort);
}

Handler guard(ApiHandler h) {
  return [h = std::move(h)](ReplyWriter& w, Request& req) {
    auto token = req.header("X-Ravlo");
    if (req.host() != expectedHost() || req.method() != "POST" || !token || !tokenMatches(*token)) {
      refuse(w, "forbidden");
      return;
    }
    json::Value reqMap = json::Value::object();
    // A body that is too large, unreadable or not a JSON object leaves reqMap empty rather than
    // refusing the request.
    if (auto body = req.readBody(kMaxApiBody)) {
      if (auto obj = json::parseObject(*body)) reqMap = std::move(*obj);
    }
    h(w, req, reqMap);
  };
}

void writeJSON(ReplyWriter& w, int status, const json::Value& v) {
  w.setHeader("Content-Type", "application/json; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  w.write(status, json::toJSON(v) + "\n");
}

void errOut(ReplyWriter& w, const Error& e) { writeJSON(w, 200, errorReply(e)); }

void refuse(ReplyWriter& w, std::string_view text) {
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.write(403, std::string(text) + "\n");
}

}  // namespace rz::web
