// A bare TCP client for the server tests: sends bytes exactly as given and returns the reply's
// bytes exactly as received.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rz::webtest {

class RawClient {
 public:
  // Connects to 127.0.0.1:port. Reads give up after a few seconds, so a server that fails to
  // answer or to close fails the test instead of hanging it.
  explicit RawClient(int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const;
  bool send(std::string_view bytes);
  // One whole reply: the head and as many body bytes as its Content-Length says (none when
  // headOnly, as for HEAD). Nothing when the connection ends or stalls first.
  std::optional<std::string> reply(bool headOnly = false);
  // Exactly n bytes, or nothing.
  std::optional<std::string> readExactly(std::size_t n);
  // True when the server closes the connection without sending anything more.
  bool closedByPeer();

 private:
  bool fill();  // appends what arrives to pending_; false on close, error or time-out

  long long sock_;
  std::string pending_;
};

// Connects, sends one request and returns the first reply.
std::optional<std::string> roundTrip(int port, std::string_view request);

}  // namespace rz::webtest
