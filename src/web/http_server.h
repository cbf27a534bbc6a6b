// The local HTTP/1.1 server: a loopback listener whose connections are each served on a thread
// of their own.
//
// Only http_server.cpp includes Boost.Beast and Asio; handlers and their tests stay free of it.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "web/message.h"

namespace rz::web {

class Server {
 public:
  Server(Server&&) noexcept;
  Server& operator=(Server&&) noexcept;
  ~Server();

  // The port that the system chose for the listener.
  int port() const;

  // Accepts connections and serves each on a detached thread of its own, with keep-alive and
  // without time-outs; the handler runs concurrently on those threads. Returns only when
  // accepting fails. The Server must outlive every connection, so in practice the process.
  Error serve(Handler handler);

 private:
  struct Impl;
  explicit Server(std::unique_ptr<Impl> impl);
  friend Result<Server> listen(std::string_view address, int port);

  std::unique_ptr<Impl> impl_;
};

// Opens a TCP listener on an IPv4 address (port 0: chosen by the system). Its sockets are not
// inherited by child processes. The error carries the system's text.
Result<Server> listen(std::string_view address, int port);

}  // namespace rz::web
