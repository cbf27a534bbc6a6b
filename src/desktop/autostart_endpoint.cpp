/*
 * Applies the requested setting, then reports the registration found afterwards, so the reply
 * reflects the system rather than the request.
 */
#include "desktop/autostart.h"

namespace rz::desktop {

json::Value handleAutostart(Autostart& autostart, const json::Value& req) {
  json::Value v = json::Value::object();
  if (Status st = autostart.setAutostart(json::isTrue(req, "on")); !st) {
    v.set("error", json::Value(st.error().text()));
    return v;
  }
  v.set("ok", json::Value(true));
  v.set("autostart", json::Value(autostart.autostartEnabled()));
  return v;
}

}  // namespace rz::desktop
