/*
 * Router keeps routes in registration order, with the first registration of a path winning.
 * handler() copies them into a shared map snapshot, so routes added later never reach a handler
 * that was already built.
 */
#include "web/router.h"

#include <map>
#include <memory>

namespace rz::web {

void Router::add(std::string path, Handler h) {
  for (const auto& route : routes_) {
    if (route.first == path) return;
  }
  routes_.emplace_back(std::move(path), std::move(h));
}

Handler Router::handler() const {
  auto table = std::make_shared<const std::map<std::string, Handler, std::less<>>>(routes_.begin(),
                                                                                   routes_.end());
  return [table](ReplyWriter& w, Request& req) {
    auto it = table->find(req.path());
    // When the exact path is missing, the "/" route takes the request if one is registered.
    if (it == table->end()) it = table->find("/");
    if (it == table->end()) {
      w.setHeader("Content-Type", "text/plain; charset=utf-8");
      w.write(404, "404 page not found\n");
      return;
    }
    it->second(w, req);
  };
}

}  // namespace rz::web
