/*
 * A background thread polls the listening socket every 20 ms and handles each accepted connection
 * in turn. `serve` pops the next script under `mu_`, reads the request, records its raw bytes,
 * sends the script's reply and optionally holds the connection. The read loops all check `stop_`,
 * so the destructor can set it and join the thread before closing the listener. Request parsing is
 * loose, and generated replies always close the connection. Socket calls are wrapped so the same
 * code builds on Winsock and POSIX.
 */
#include "unit/net/test_server.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace rz::net::test {
namespace {

#ifdef _WIN32
using Sock = SOCKET;
constexpr Sock kNoSock = INVALID_SOCKET;
void closeSock(Sock s) {
  closesocket(s);
}
void startSockets() {
  // The static initializer runs `WSAStartup` once per process. A failure is cached, so every later
  // call throws again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}
constexpr int kSendFlags = 0;
#else
using Sock = int;
constexpr Sock kNoSock = -1;
void closeSock(Sock s) {
  ::close(s);
}
void startSockets() {}
// With `MSG_NOSIGNAL`, writing to a peer that has gone returns an error instead of raising SIGPIPE
// in the test process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

Sock toSock(std::intptr_t s) {
  return static_cast<Sock>(s);
}

// Whether the socket has something to read (or was closed) within ms.
bool readable(Sock s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // For example, `ms` = 20 gives {0 s, 20000 us}.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  // POSIX needs the highest descriptor plus one here, while Winsock ignores the value. A peer that
  // closed also counts as readable, and its `recv` then returns 0.
  return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

// A loopback listener on a port of the system's choice.
Sock bindLoopback(int& port) {
  startSockets();
  Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSock) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which `getsockname` then reads back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    closeSock(s);
    throw std::runtime_error("bind failed");
  }
  port = ntohs(addr.sin_port);
  return s;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads one request: the head, then as many body bytes as Content-Length says. Gives up when
// the client sends nothing for a while or the server stops.
std::string readRequest(Sock s, const std::atomic<bool>& stop) {
  std::string raw;
  // `npos` means the head is not complete yet. Afterwards `want` is the total byte count: the
  // head, its blank line, and the Content-Length.
  std::size_t want = std::string::npos;
  int idleMs = 0;
  // `idleMs` resets on each chunk, so only 250 empty 20 ms polls in a row end the read. A slow but
  // steady client is not cut off.
  while (!stop && idleMs < 5000 && (want == std::string::npos || raw.size() < want)) {
    if (!readable(s, 20)) {
      idleMs += 20;
      continue;
    }
    idleMs = 0;
    char buf[65536];
    int n = static_cast<int>(recv(s, buf, sizeof buf, 0));
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
    if (want == std::string::npos) {
      std::size_t end = raw.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      std::size_t length = 0;
      for (const auto& [name, value] : parseRequest(raw.substr(0, end + 4)).headers) {
        // The last Content-Length wins. `std::stoul` throws on a non-numeric value.
        if (sameName(name, "Content-Length")) length = std::stoul(value);
      }
      // For example, with "\r\n\r\n" at index 40 and Content-Length 5, `want` is 49.
      want = end + 4 + length;
    }
  }
  return raw;
}

void sendAll(Sock s, std::string_view bytes) {
  while (!bytes.empty()) {
    // Each send is capped at 1 MiB so the length fits the `int` the call returns. A short write
    // just advances the view.
    int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    int n = static_cast<int>(::send(s, bytes.data(), chunk, kSendFlags));
    if (n <= 0) return;  // the client left
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string httpReply(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                      std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  bool framed = false;
  for (const auto& [name, value] : headers) {
    out += name + ": " + value + "\r\n";
    // The match is case-insensitive. When the caller frames the body itself, the body goes out
    // unchanged, so tests can send chunked or mismatched bodies.
    framed = framed || sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding");
  }
  if (!framed) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

std::vector<std::string> ParsedRequest::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (sameName(n, name)) out.push_back(v);
  }
  return out;
}

ParsedRequest parseRequest(const std::string& raw) {
  ParsedRequest req;
  std::size_t end = raw.find("\r\n\r\n");
  // Without a blank line the whole input is the head and the body stays empty.
  std::string_view head(raw.data(), end == std::string::npos ? raw.size() : end);
  if (end != std::string::npos) req.body = raw.substr(end + 4);
  bool first = true;
  while (!head.empty()) {
    std::size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    head.remove_prefix(eol == std::string_view::npos ? head.size() : eol + 2);
    if (first) {
      first = false;
      std::size_t sp1 = line.find(' ');
      // The method is the text before the first space, and the target is the text between the
      // first and second spaces.
      std::size_t sp2 = line.find(' ', sp1 + 1);
      req.method = std::string(line.substr(0, sp1));
      req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      continue;
    }
    std::size_t colon = line.find(':');
    // The name is kept as received, and the value is trimmed of spaces and tabs.
    req.headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trim(line.substr(colon + 1))));
  }
  return req;
}

int unusedPort() {
  int port = 0;
  closeSock(bindLoopback(port));
  return port;
}

TestServer::TestServer() {
  Sock s = bindLoopback(port_);
  // With a backlog of 16, later clients can connect and wait queued while an earlier connection is
  // being served.
  if (listen(s, 16) != 0) {
    closeSock(s);
    throw std::runtime_error("listen failed");
  }
  listener_ = static_cast<std::intptr_t>(s);
  // The thread starts last, after `port_` and `listener_` are set, because `run` reads
  // `listener_`.
  thread_ = std::thread([this] { run(); });
}

TestServer::~TestServer() {
  // Every loop notices `stop_` within about one 20 ms poll. The join must come before closing the
  // listener, which `run` still uses.
  stop_ = true;
  thread_.join();
  closeSock(toSock(listener_));
}

std::string TestServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestServer::add(Reply reply) {
  // Played once: moved out rather than copied, as some replies are tens of megabytes.
  add(Script([reply = std::move(reply)](const std::string&) mutable { return std::move(reply); }));
}

void TestServer::add(Script script) {
  std::lock_guard g(mu_);
  scripts_.push_back(std::move(script));
}

std::vector<std::string> TestServer::requests() const {
  std::lock_guard g(mu_);
  // Returns a copy taken under the lock, since `serve` appends from the server thread.
  return requests_;
}

void TestServer::run() {
  while (!stop_) {
    // Polling instead of blocking in `accept` lets `run` see `stop_`.
    if (!readable(toSock(listener_), 20)) continue;
    Sock s = accept(toSock(listener_), nullptr, nullptr);
    if (s == kNoSock) continue;
    // Counts every accepted connection, including ones that send nothing.
    ++connections_;
    serve(static_cast<std::intptr_t>(s));
    closeSock(s);
  }
}

void TestServer::serve(std::intptr_t sock) {
  Sock s = toSock(sock);
  Script script;
  {
    std::lock_guard g(mu_);
    if (!scripts_.empty()) {
      script = std::move(scripts_.front());
      scripts_.pop_front();
    }
  }
  if (!script)
    script = [](const std::string&) { return Reply{httpReply(500, "no reply scripted")}; };
  std::string raw = readRequest(s, stop_);
  {
    std::lock_guard g(mu_);
    // The request is recorded even when empty, for example when the client left or went idle.
    requests_.push_back(raw);
  }
  Reply reply = script(raw);
  sendAll(s, reply.bytes);
  // A zero hold makes `until` now, so the loop ends at once. Bytes the client sends during a hold
  // are read and discarded.
  auto until = std::chrono::steady_clock::now() + reply.hold;
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    if (!readable(s, 20)) continue;
    char buf[4096];
    if (recv(s, buf, sizeof buf, 0) <= 0) break;  // the client left
  }
}

}  // namespace rz::net::test
