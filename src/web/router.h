// The route table: dispatch by exact decoded path, with "/" taking every path the table lacks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "web/message.h"

namespace rz::web {

class Router {
 public:
  // Registers a route. A path registered twice keeps its first handler.
  void add(std::string path, Handler h);

  // The handler of the whole table; it holds its own copy of the routes. With no "/" route a
  // path outside the table gets 404.
  Handler handler() const;

 private:
  std::vector<std::pair<std::string, Handler>> routes_;
};

}  // namespace rz::web
