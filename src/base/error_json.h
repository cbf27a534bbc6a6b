// The replies of the local API that every endpoint shares.
#pragma once

#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace rz {

// {"ok": true}: the success reply of most endpoints.
inline json::Value okReply() {
  json::Value v = json::Value::object();
  v.set("ok", json::Value(true));
  return v;
}

// {"error": code} alone: the failures that the endpoints raise themselves.
inline json::Value errorCode(std::string_view code) {
  json::Value v = json::Value::object();
  v.set("error", json::Value(code));
  return v;
}

// The failure reply for an error: an ApiErr gives its code and the service's status (0 when
// there was no reply); any other error its text. Data is never sent.
inline json::Value errorReply(const Error& err) {
  json::Value v = json::Value::object();
  if (const ApiErr* api = err.apiErr()) {
    v.set("error", json::Value(api->Code));
    v.set("status", json::Value::number(static_cast<std::int64_t>(api->Status)));
  } else {
    v.set("error", json::Value(err.text()));
  }
  return v;
}

}  // namespace rz
