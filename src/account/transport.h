// How the session reaches the account service: the HTTP client in the program, fakes in tests.
#pragma once

#include <variant>

#include "net/http_client.h"

namespace rz::account {

class Transport {
 public:
  virtual ~Transport() = default;
  virtual std::variant<net::HttpResponse, net::HttpFailure> send(const net::HttpRequest& req) = 0;
};

}  // namespace rz::account
