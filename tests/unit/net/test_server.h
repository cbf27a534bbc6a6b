// A scripted HTTP server on 127.0.0.1 for client tests: one thread, one connection at a time,
// one request per connection. It records each request's raw bytes and answers with the next
// scripted reply, byte for byte.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace rz::net::test {

struct Reply {
  std::string bytes;                  // written as they are
  std::chrono::milliseconds hold{0};  // then keep the connection open this long, or until the
                                      // client leaves
};

// Builds a reply from the request it answers.
using Script = std::function<Reply(const std::string& request)>;

// "HTTP/1.1 <status> X" with the headers, "Connection: close", a Content-Length for the body
// unless the headers set Content-Length or Transfer-Encoding, then the body.
std::string httpReply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                      std::string_view body);
inline std::string httpReply(int status, std::string_view body) {
  return httpReply(status, {}, body);
}

struct ParsedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;

  // Values of every header with this name (case-insensitive).
  std::vector<std::string> values(std::string_view name) const;
};

ParsedRequest parseRequest(const std::string& raw);

// A loopback port on which nothing listens (bound then released).
int unusedPort();

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;

  // Replies are played in the order added, one per connection; with none left the server
  // answers 500.
  void add(Reply reply);
  void add(Script script);

  std::vector<std::string> requests() const;
  int connections() const { return connections_.load(); }

 private:
  void run();
  void serve(std::intptr_t sock);

  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::deque<Script> scripts_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace rz::net::test
