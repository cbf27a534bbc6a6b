// The server as a client sees it on the wire.
#include <gtest/gtest.h>

#include <string>

#include "unit/web/raw_client.h"
#include "unit/web/test_server.h"
#include "web/http_server.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace rz::webtest {
namespace {

// Builds the exact HTTP/1.1 200 reply for body, with extra header lines (each ending in CRLF)
// after Content-Length. Example: ok("ok") is "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok".
std::string ok(std::string_view body, std::string_view extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra) + "\r\n" + std::string(body);
}

// Adds a Host naming the test server plus any given header lines; the final CRLF ends the head.
std::string get(std::string_view target, std::string_view headers = "") {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + testHost() + "\r\n" +
         std::string(headers) + "\r\n";
}

// Each case uses a fresh connection. The cases show the method kept as sent ("post"), target and
// query kept raw, the path decoded, the first of repeated X-Test headers in any case, and an empty
// host for HTTP/1.0 without Host.
TEST(Server, HandsTheRequestPartsOverAsSent) {
  int port = testPort();
  struct Case {
    std::string request;
    std::string info;  // method, target, path, query, host, first X-Test
  } cases[] = {
      {"post /info?a=%41+b HTTP/1.1\r\nHost: h:1\r\n\r\n",
       "post\n/info?a=%41+b\n/info\na=%41+b\nh:1\n-\n"},
      {"GET /%69nfo HTTP/1.1\r\nHost: h\r\nx-test: one\r\nX-TEST: two\r\n\r\n",
       "GET\n/%69nfo\n/info\n\nh\none\n"},
      // The authority of an absolute target wins over the Host header.
      {"GET http://a@127.0.0.1:1/info?q HTTP/1.1\r\nHost: other\r\n\r\n",
       "GET\nhttp://a@127.0.0.1:1/info?q\n/info\nq\n127.0.0.1:1\n-\n"},
      {"GET /info HTTP/1.0\r\n\r\n", "GET\n/info\n/info\n\n\n-\n"},
  };
  for (const auto& c : cases) {
    auto reply = roundTrip(port, c.request);
    ASSERT_TRUE(reply) << c.request;
    // An HTTP/1.0 request gets an HTTP/1.0 status line and otherwise the same bytes as ok builds.
    std::string want = c.request.find("HTTP/1.0") != std::string::npos
                           ? "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.info.size()) +
                                 "\r\n\r\n" + c.info
                           : ok(c.info);
    EXPECT_EQ(*reply, want) << c.request;
  }
}

// Every malformed request gets one fixed 400 reply, then the server must close before the client's
// five-second read time-out.
TEST(Server, RefusesMalformedRequestsAndCloses) {
  int port = testPort();
  for (std::string request : {
           "GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n",                 // bad escape in the path
           "GET /info HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",     // ambiguous Host
           "GET /info HTTP/1.1\r\n\r\n",                           // HTTP/1.1 needs a Host
           "GET info HTTP/1.1\r\nHost: h\r\n\r\n",                 // no usable target form
           "GET /info HTTP/1.1\r\nHost: h\r\nBad Header\r\n\r\n",  // not HTTP
       }) {
    RawClient c(port);
    ASSERT_TRUE(c.send(request));
    auto reply = c.reply();
    ASSERT_TRUE(reply) << request;
    // Content-Length 15 is the length of "400 Bad Request".
    EXPECT_EQ(*reply,
              "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 15\r\nConnection: close\r\n\r\n400 Bad Request")
        << request;
    EXPECT_TRUE(c.closedByPeer()) << request;
  }
}

// All requests share one connection and replies must match byte for byte, so any body bytes left
// over from one request would spoil the next reply.
TEST(Server, KeepsTheConnectionAliveAcrossRequests) {
  RawClient c(testPort());
  // Two requests in one write: the second waits in the server's buffer.
  ASSERT_TRUE(c.send(get("/noread") + get("/body10")));
  // reply returns only the first response and keeps the second buffered, so the two pipelined
  // replies are checked in turn.
  EXPECT_EQ(c.reply(), ok("ok"));
  EXPECT_EQ(c.reply(), ok("[]"));
  // A read body keeps the connection usable.
  ASSERT_TRUE(c.send("POST /body10 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello"));
  // /body10 reads through a 10-byte limit; the 5 plain bytes and the chunked 3 + 2 = 5 bytes both
  // fit.
  EXPECT_EQ(c.reply(), ok("[hello]"));
  ASSERT_TRUE(
      c.send("POST /body10 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
             "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  EXPECT_EQ(c.reply(), ok("[abcde]"));
  ASSERT_TRUE(c.send(get("/noread")));
  EXPECT_EQ(c.reply(), ok("ok"));
}

// Connection: close, or HTTP/1.0 without keep-alive, ends the connection after the reply. An
// HTTP/1.0 keep-alive request gets the header back and the connection stays open.
TEST(Server, ClosesWhenTheClientAsks) {
  RawClient c(testPort());
  ASSERT_TRUE(c.send(get("/noread", "Connection: close\r\n")));
  EXPECT_EQ(c.reply(), ok("ok", "Connection: close\r\n"));
  EXPECT_TRUE(c.closedByPeer());

  RawClient old(testPort());
  ASSERT_TRUE(
      old.send("GET /noread HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
               "GET /noread HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(old.reply(),
            "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok");
  EXPECT_EQ(old.reply(), "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_TRUE(old.closedByPeer());
}

TEST(Server, ClosesAfterABodyLeftUnreadOrRefused) {
  struct Case {
    std::string request;
    std::string body;
  } cases[] = {
      {"POST /noread HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello", "ok"},
      {"POST /body10 HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\nhello world", "none"},
      {"POST /body10 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
       "6\r\nhello \r\n5\r\nworld\r\n0\r\n\r\n",
       "none"},
      // A large unread body: the reply must still arrive whole before the close.
      {"POST /noread HTTP/1.1\r\nHost: h\r\nContent-Length: 3000000\r\n\r\n" +
           std::string(3000000, 'x'),
       "ok"},
  };
  // Each case gets a fresh connection, since the server closes it after the reply.
  for (const auto& c : cases) {
    RawClient client(testPort());
    ASSERT_TRUE(client.send(c.request));
    // The 11-byte bodies, plain or chunked as 6 + 5, exceed /body10's limit of 10, so the handler
    // writes "none".
    EXPECT_EQ(client.reply(), ok(c.body, "Connection: close\r\n")) << c.request.substr(0, 60);
    EXPECT_TRUE(client.closedByPeer()) << c.request.substr(0, 60);
  }
}

// 100 Continue comes only when the handler reads the body, and reply returns it on its own. With
// /noread no 100 is sent, and the final reply closes since the announced body was never read.
TEST(Server, ContinuesAnExpectingClientOnlyWhenTheBodyIsRead) {
  RawClient c(testPort());
  ASSERT_TRUE(
      c.send("POST /body10 HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
             "Content-Length: 3\r\n\r\n"));
  EXPECT_EQ(c.reply(), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(c.send("abc"));
  EXPECT_EQ(c.reply(), ok("[abc]"));

  RawClient d(testPort());
  ASSERT_TRUE(
      d.send("POST /noread HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
             "Content-Length: 3\r\n\r\n"));
  EXPECT_EQ(d.reply(), ok("ok", "Connection: close\r\n"));
}

// reply(true) stops after the head, because a HEAD reply announces Content-Length: 2 but sends no
// body. The GET that follows shows no stray bytes remain.
TEST(Server, HeadGetsTheLengthWithoutTheBody) {
  RawClient c(testPort());
  ASSERT_TRUE(c.send("HEAD /noread HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(c.reply(true), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
  ASSERT_TRUE(c.send(get("/noread")));
  EXPECT_EQ(c.reply(), ok("ok"));
}

TEST(Server, ServesConnectionsConcurrently) {
  // A connection stalled in the middle of a request must not hold up another.
  RawClient stalled(testPort());
  ASSERT_TRUE(stalled.send("POST /body10 HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nab"));
  // The stalled request still waits for its last two body bytes; this reply arrives within the
  // read time-out only if the server handles a second connection meanwhile.
  EXPECT_EQ(roundTrip(testPort(), get("/noread")), ok("ok"));
  ASSERT_TRUE(stalled.send("cd"));
  EXPECT_EQ(stalled.reply(), ok("[abcd]"));
}

TEST(Listen, ReportsTheSystemsError) {
  // listen takes an IPv4 literal, and binding the port the shared server already holds must fail.
  auto bad = web::listen("localhost", 0);  // a name, not an IPv4 address
  ASSERT_FALSE(bad);
  auto taken = web::listen("127.0.0.1", testPort());
  ASSERT_FALSE(taken);
  // rfind from position 0 returns 0 only when the text starts with the expected prefix.
  EXPECT_EQ(taken.error().text().rfind(
                "listen tcp 127.0.0.1:" + std::to_string(testPort()) + ": bind: ", 0),
            0u)
      << taken.error().text();
  EXPECT_GT(taken.error().text().size(), 40u);  // carries the system's own words
}

#ifndef _WIN32
TEST(Listen, SocketsAreNotInheritedByChildren) {
  int port = testPort();
  RawClient c(port);  // makes the server hold an accepted socket too
  ASSERT_TRUE(c.send(get("/noread")));
  ASSERT_TRUE(c.reply());
  int serverSockets = 0;
  // /proc/self/fd lists this process's descriptors. getsockname keeps IPv4 sockets whose local
  // port is the server's: the listener and accepted sockets, but not the client's socket, whose
  // local port is ephemeral.
  DIR* dir = ::opendir("/proc/self/fd");
  ASSERT_NE(dir, nullptr);
  while (dirent* e = ::readdir(dir)) {
    // "." and ".." fail the first test in the condition and are skipped before getsockname.
    int fd = std::atoi(e->d_name);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (e->d_name[0] == '.' || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET || ntohs(addr.sin_port) != port) {
      continue;
    }
    ++serverSockets;
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "fd " << fd;
  }
  ::closedir(dir);
  EXPECT_GE(serverSockets, 2);  // the listener and at least one accepted connection
}
#endif

}  // namespace
}  // namespace rz::webtest
