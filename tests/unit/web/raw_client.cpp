/*
 * Implements a blocking loopback TCP client over each platform's native socket API, with the
 * handle kept in a long long field so the header includes no socket headers. The constructor
 * connects and sets a receive time-out. send writes the whole buffer in pieces, and fill appends
 * one recv worth of bytes to pending_. reply, readExactly and closedByPeer all consume pending_
 * first, so bytes that arrive ahead of a later reply wait there for the next call.
 */
#include "unit/web/raw_client.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace rz::webtest {

namespace {

// Bounds every blocking recv through SO_RCVTIMEO; a recv that times out returns an error, which
// fill turns into false.
constexpr int kReadTimeoutSeconds = 5;

#ifdef _WIN32
using Native = SOCKET;
const Native kInvalid = INVALID_SOCKET;
constexpr int kSendFlags = 0;
void closeNative(Native s) {
  ::closesocket(s);
}
bool startup() {
  // The function-local static runs WSAStartup once per process, and every later call returns that
  // first result.
  static const bool ok = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}
void setReadTimeout(Native s) {
  // Windows takes the time-out as a DWORD of milliseconds, here 5 * 1000 = 5000, where POSIX takes
  // a timeval.
  DWORD ms = kReadTimeoutSeconds * 1000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
#else
using Native = int;
const Native kInvalid = -1;
// A server that closes early must fail the test, not kill it with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
void closeNative(Native s) {
  ::close(s);
}
bool startup() {
  return true;
}
void setReadTimeout(Native s) {
  timeval tv{kReadTimeoutSeconds, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}
#endif

// The constructor stores kInvalid through the same cast, so the comparison in connected holds on
// both platforms.
Native native(long long s) {
  return static_cast<Native>(s);
}

// Content-Length of a reply head, 0 when absent.
std::size_t contentLength(std::string_view head) {
  // Lower-cases a copy so any spelling such as Content-LENGTH matches. The search needs a leading
  // CRLF, so it never matches the status line.
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of "\r\ncontent-length:", so parsing starts after the colon; strtoull skips
  // spaces and stops at CR, so ": 15\r\n" gives 15.
  return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

// sock_ starts invalid, so every early return leaves connected() false and the destructor closes
// nothing.
RawClient::RawClient(int port) : sock_(static_cast<long long>(kInvalid)) {
  if (!startup()) return;
  Native s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kInvalid) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<unsigned short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sock_ is not yet set, so a failed socket is closed here or nothing would close it.
  if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    closeNative(s);
    return;
  }
  setReadTimeout(s);
  sock_ = static_cast<long long>(s);
}

RawClient::~RawClient() {
  if (connected()) closeNative(native(sock_));
}

bool RawClient::connected() const {
  return native(sock_) != kInvalid;
}

bool RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each call sends at most 1 << 20 bytes so the size fits the int length; send may take fewer,
    // and the loop resumes at the first unsent byte.
    int chunk = static_cast<int>(bytes.size() > (1 << 20) ? (1 << 20) : bytes.size());
    auto n = ::send(native(sock_), bytes.data(), chunk, kSendFlags);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool RawClient::fill() {
  char buf[16384];
  auto n = ::recv(native(sock_), buf, sizeof buf, 0);
  if (n <= 0) return false;
  pending_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> RawClient::reply(bool headOnly) {
  std::size_t end;
  // The whole buffer is searched after each fill, so a terminator split across two reads is still
  // found.
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  std::size_t total = end + 4;
  // An interim 100 reply is returned on its own; the caller asks again for the final one.
  if (!headOnly && pending_.compare(0, 12, "HTTP/1.1 100") != 0) {
    // Passes the head through the last header's CRLF (end + 2) so the CRLF-prefixed search sees
    // the final header. Example: end = 56 and Content-Length: 15 give total 60 + 15 = 75.
    total += contentLength(std::string_view(pending_).substr(0, end + 2));
  }
  while (pending_.size() < total) {
    if (!fill()) return std::nullopt;
  }
  std::string out = pending_.substr(0, total);
  // Bytes past this reply, such as a pipelined second reply, stay in pending_ for the next call.
  pending_.erase(0, total);
  return out;
}

std::optional<std::string> RawClient::readExactly(std::size_t n) {
  while (pending_.size() < n) {
    if (!fill()) return std::nullopt;
  }
  std::string out = pending_.substr(0, n);
  pending_.erase(0, n);
  return out;
}

bool RawClient::closedByPeer() {
  // Buffered bytes mean the server did send more. Otherwise only an orderly close makes recv
  // return 0; data, an error or the time-out give false.
  if (!pending_.empty()) return false;
  char c;
  return ::recv(native(sock_), &c, 1, 0) == 0;
}

// The client is destroyed on return, which closes the connection after the first reply.
std::optional<std::string> roundTrip(int port, std::string_view request) {
  RawClient c(port);
  if (!c.connected() || !c.send(request)) return std::nullopt;
  return c.reply();
}

}  // namespace rz::webtest
