/*
 * Forwards a start command to an instance already running, found through run.json, by posting it
 * to that instance's local API with the stored token; only a 200 reply counts as accepted.
 */
#include "app/hand_over.h"

#include <variant>

#include "config/config.h"
#include "json/json.h"
#include "net/http_client.h"

namespace rz::app {

bool signalRunning(const std::string& startCmd) {
  auto info = config::readRunInfo();
  // A missing or unreadable file, or a port outside 1..65535, means there is no instance to reach.
  if (!info || info->Port <= 0 || info->Port > 65535) return false;
  json::Value body = json::Value::object();
  body.set("cmd", json::Value(startCmd));
  net::HttpClient client(std::chrono::seconds(2), 1024);
  net::HttpRequest req;
  req.method = "POST";
  req.url = "http://127.0.0.1:" + std::to_string(info->Port) + "/api/cmd";
  req.headers = {{"X-Ravlo", info->Token}};
  req.body = json::toJSON(body);
  auto res = client.send(req);
  const auto* reply = std::get_if<net::HttpResponse>(&res);
  return reply && reply->status == 200;
}

}  // namespace rz::app
