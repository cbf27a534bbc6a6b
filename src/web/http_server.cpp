/*
 * Implements the loopback HTTP server on Boost.Asio and Beast, with blocking sockets and one
 * thread per connection. serve accepts in a loop, backing off on transient errors, and hands each
 * socket to serveConnection, which reads only the headers, builds a Request whose body reader is
 * an Exchange, runs the handler into a ReplyWriter and writes the head and body itself. The body
 * is read only if the handler asks; if it stays unread or fails, the connection is closed after
 * the reply instead of kept alive, since its leftover bytes would otherwise be parsed as the next
 * request.
 */
#include "web/http_server.h"

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace rz::web {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Browsers send every cookie of 127.0.0.1 whatever the port, so headers may be large.
constexpr std::uint32_t kHeaderLimit = 1 << 20;
// After a reply whose request body was left unread, this much of it is read and dropped
// before closing, so that the close does not reset the connection under the reply.
constexpr std::size_t kDrainLimit = 4 << 20;

std::string_view sv(boost::beast::string_view s) {
  return {s.data(), s.size()};
}

void closeGracefully(tcp::socket& sock) {
  error_code ec;
  // Shutting the send side first lets the reply go out; reading until the peer closes, an error
  // occurs or kDrainLimit is reached gives the peer time to take it before close.
  sock.shutdown(tcp::socket::shutdown_send, ec);
  std::array<char, 16384> scratch;
  std::size_t total = 0;
  while (!ec && total < kDrainLimit) {
    // At the end of the stream read_some sets an error such as eof, which ends the loop.
    total += sock.read_some(asio::buffer(scratch), ec);
  }
  sock.close(ec);
}

bool writeAll(tcp::socket& sock, std::string_view head, std::string_view body) {
  std::array<asio::const_buffer, 2> bufs{asio::buffer(head.data(), head.size()),
                                         asio::buffer(body.data(), body.size())};
  error_code ec;
  // Head and body go out in one gathered write, without copying the body onto the head.
  asio::write(sock, bufs, ec);
  return !ec;
}

// A reply the server writes itself, for a request it cannot hand to the handler.
void refuseMalformed(tcp::socket& sock, int status) {
  // obsolete_reason gives the standard phrase, so 431 yields "431 Request Header Fields Too Large"
  // as both status line and body.
  std::string_view reason = sv(http::obsolete_reason(static_cast<http::status>(status)));
  std::string body = std::to_string(status) + " " + std::string(reason);
  std::string head = "HTTP/1.1 " + body +
                     "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  // A failed write skips the drain; the socket closes when serveConnection returns and destroys
  // it.
  if (writeAll(sock, head, body)) closeGracefully(sock);
}

bool reservedField(std::string_view name) {
  // The server writes these three itself from the real body size and keep-alive choice, so handler
  // values for them are dropped.
  return sameFieldName(name, "Content-Length") || sameFieldName(name, "Connection") ||
         sameFieldName(name, "Transfer-Encoding");
}

std::string replyHead(const ReplyWriter& w, unsigned version, std::size_t bodySize,
                      bool keepAlive) {
  // The reply takes the request's version: 11 and above answer as HTTP/1.1, anything lower as 1.0.
  std::string head = version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  head += std::to_string(w.status());
  head += ' ';
  head += sv(http::obsolete_reason(static_cast<http::status>(w.status())));
  head += "\r\n";
  for (const Header& h : w.headers()) {
    if (reservedField(h.name)) continue;
    head += h.name + ": " + h.value + "\r\n";
  }
  // Content-Length states the full body size even for HEAD, whose body is not sent.
  head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  // Connection is written only where it departs from the version's default: close for 1.1,
  // keep-alive for 1.0.
  if (version >= 11 && !keepAlive) head += "Connection: close\r\n";
  if (version < 11 && keepAlive) head += "Connection: keep-alive\r\n";
  head += "\r\n";
  return head;
}

// What became of the body of the request being served.
enum class BodyState { None, Unread, Read, Failed };

struct Exchange {
  tcp::socket& sock;
  boost::beast::flat_buffer& buf;
  http::request_parser<http::empty_body>& head;
  BodyState state;
  bool expectContinue;

  std::optional<std::string> readBody(std::uint64_t limit) {
    if (state == BodyState::None) {
      // A request without a body reads as empty.
      state = BodyState::Read;
      return std::string();
    }
    if (state != BodyState::Unread) return std::nullopt;
    // Marked Failed before reading, so every early return below leaves the connection unfit for
    // keep-alive.
    state = BodyState::Failed;
    // A declared length over the limit is refused before any 100 Continue, so the client need not
    // send the body; chunked bodies are held to body_limit while being read.
    if (auto length = head.content_length(); length && *length > limit) return std::nullopt;
    if (expectContinue && !writeAll(sock, "HTTP/1.1 100 Continue\r\n\r\n", {})) return std::nullopt;
    // The header parser moves into a string-body parser that continues where header reading
    // stopped, with the same buf, which may already hold body bytes.
    http::request_parser<http::string_body> parser(std::move(head));
    parser.body_limit(limit);
    error_code ec;
    http::read(sock, buf, parser, ec);
    if (ec) return std::nullopt;
    state = BodyState::Read;
    return std::move(parser.get().body());
  }
};

std::size_t countFields(const http::fields& fields, std::string_view name) {
  std::size_t n = 0;
  for (const auto& f : fields) {
    // Every Host field is counted, matched without ASCII case, so duplicates are caught.
    if (sameFieldName(sv(f.name_string()), name)) ++n;
  }
  return n;
}

// Serves one connection until either side closes it.
void serveConnection(tcp::socket sock, std::shared_ptr<const Handler> handler) {
  boost::beast::flat_buffer buf;
  for (;;) {
    http::request_parser<http::empty_body> head;
    head.header_limit(kHeaderLimit);
    // The body is judged only when a handler reads it, against the handler's own limit.
    // (Boost 1.74 refuses every body when given no limit at all, hence the largest one.)
    head.body_limit(std::numeric_limits<std::uint64_t>::max());
    error_code ec;
    http::read_header(sock, buf, head, ec);
    if (ec) {
      // Only oversized headers and parse errors in Beast's HTTP category get a reply;
      // end_of_stream and partial_message mean the peer closed, and socket errors also end
      // silently.
      if (ec == http::error::header_limit) {
        refuseMalformed(sock, 431);
      } else if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message) {
        refuseMalformed(sock, 400);
      }
      return;
    }

    const auto& msg = head.get();
    unsigned version = msg.version();
    std::size_t hosts = countFields(msg, "Host");
    // HTTP/1.1 requires exactly one Host; 1.0 may omit it but may not send two.
    if (hosts > 1 || (version >= 11 && hosts == 0)) {
      refuseMalformed(sock, 400);
      return;
    }
    std::vector<Header> headers;
    for (const auto& f : msg) {
      headers.push_back({std::string(sv(f.name_string())), std::string(sv(f.value()))});
    }
    std::string method(sv(msg.method_string()));
    // The client's wish, from Connection and the version's default; it is kept only if the body
    // was fully dealt with.
    bool clientKeepAlive = msg.keep_alive();
    bool expectContinue = false;
    // Expect counts only from HTTP/1.1 clients, and its value compares without ASCII case.
    if (auto expect = msg.find(http::field::expect); expect != msg.end() && version >= 11) {
      expectContinue = sameFieldName(sv(expect->value()), "100-continue");
    }
    // is_done right after read_header means the headers declared no body.
    Exchange ex{sock, buf, head, head.is_done() ? BodyState::None : BodyState::Unread,
                expectContinue};
    // The reader captures ex by reference, so it is valid only during this iteration.
    auto req = Request::make(std::move(method), std::string(sv(msg.target())), std::move(headers),
                             [&ex](std::uint64_t limit) { return ex.readBody(limit); });
    // make fails for a target of no accepted form or with a bad escape.
    if (!req) {
      refuseMalformed(sock, 400);
      return;
    }

    ReplyWriter w;
    try {
      (*handler)(w, *req);
    } catch (...) {
      // A failing handler leaves nothing fit to send: drop the connection.
      return;
    }

    // An Unread or Failed body leaves request bytes on the wire, so the connection must close
    // after this reply.
    bool keepAlive =
        clientKeepAlive && (ex.state == BodyState::None || ex.state == BodyState::Read);
    std::string_view body = req->method() == "HEAD" ? std::string_view{} : w.body();
    // A failed write means the peer is gone; returning closes the socket.
    if (!writeAll(sock, replyHead(w, version, w.body().size(), keepAlive), body)) return;
    if (!keepAlive) {
      closeGracefully(sock);
      return;
    }
  }
}

// Errors after which accepting can go on once the system has breath again.
bool transientAcceptError(const error_code& ec) {
  // These mean the peer left before accept or resources ran short; any other error makes serve
  // return.
  return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::try_again || ec == asio::error::interrupted ||
         ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == asio::error::would_block;
}

Error systemError(std::string_view what, const error_code& ec) {
  return Error(std::string(what) + ": " + ec.message());
}

}  // namespace

struct Server::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};

  // A listening socket that child processes do not inherit.
  error_code openListener() {
    error_code ec;
#ifdef _WIN32
    // WSA_FLAG_NO_HANDLE_INHERIT makes the socket non-inheritable from creation.
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      return error_code(::WSAGetLastError(), asio::error::get_system_category());
    }
    acceptor.assign(tcp::v4(), s, ec);
    // The acceptor does not hold the raw socket after a failed assign, so it is closed here.
    if (ec) ::closesocket(s);
#else
    // SOCK_CLOEXEC is set atomically with creation, so a process started from another thread in
    // between never inherits the socket.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return error_code(errno, asio::error::get_system_category());
    acceptor.assign(tcp::v4(), fd, ec);
    if (ec) ::close(fd);
#endif
    return ec;
  }

  error_code accept(tcp::socket& sock) {
    error_code ec;
#ifdef _WIN32
    acceptor.accept(sock, ec);
    if (!ec) {
      SOCKET s = sock.native_handle();
      ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
#else
    // accept4 makes the connection's descriptor close-on-exec as it is created; on Windows
    // inheritance is cleared just after accept.
    int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return error_code(errno, asio::error::get_system_category());
    sock.assign(tcp::v4(), fd, ec);
    if (ec) ::close(fd);
#endif
    return ec;
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::Server(Server&&) noexcept = default;
Server& Server::operator=(Server&&) noexcept = default;
Server::~Server() = default;

int Server::port() const {
  error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  // 0 when the local endpoint cannot be read.
  return ec ? 0 : ep.port();
}

Result<Server> listen(std::string_view address, int port) {
  std::string where = "listen tcp " + std::string(address) + ":" + std::to_string(port);
  error_code ec;
  // Only a dotted IPv4 address parses; a host name is an error.
  auto ip = asio::ip::make_address_v4(std::string(address), ec);
  if (ec) return systemError(where, ec);
  if (port < 0 || port > 65535) return Error(where + ": invalid port");
  auto impl = std::make_unique<Server::Impl>();
  if ((ec = impl->openListener())) return systemError(where + ": socket", ec);
  impl->acceptor.bind(tcp::endpoint(ip, static_cast<unsigned short>(port)), ec);
  if (ec) return systemError(where + ": bind", ec);
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return systemError(where + ": listen", ec);
  return Server(std::move(impl));
}

Error Server::serve(Handler handler) {
  // The connection threads share one handler, which lives as long as any of them.
  auto shared = std::make_shared<const Handler>(std::move(handler));
  auto pause = std::chrono::milliseconds(0);
  for (;;) {
    tcp::socket sock(impl_->io);
    error_code ec = impl_->accept(sock);
    if (ec) {
      if (!transientAcceptError(ec)) return systemError("accept", ec);
      // Back-off of 5 ms, then 10, 20 and on, capped at 1000 ms; a successful accept resets it.
      pause = pause.count() == 0 ? std::chrono::milliseconds(5)
                                 : std::min(pause * 2, std::chrono::milliseconds(1000));
      std::this_thread::sleep_for(pause);
      continue;
    }
    pause = std::chrono::milliseconds(0);
    try {
      // The detached thread owns the socket and a share of the handler, and ends with its
      // connection.
      std::thread(serveConnection, std::move(sock), shared).detach();
    } catch (const std::system_error&) {
      // No thread to serve it: the peer sees the connection close.
    }
  }
}

}  // namespace rz::web
