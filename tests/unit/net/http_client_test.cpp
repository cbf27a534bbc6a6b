/*
 * Tests HttpClient::send against a local TestServer that plays queued replies and records each raw
 * request. The client must send exactly the caller's headers, decode gzip, and keep status and
 * body for any status, with the body capped at its limit. It also follows redirects with the usual
 * method rules, holds cookies per client, and bounds the whole exchange by its time limit.
 * Failures come back as NoReply or BadUrl. The reply and failure helpers unwrap the HttpResult
 * variant and record a test failure when the other alternative arrives.
 */
#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <future>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "unit/net/test_server.h"

namespace rz::net {
namespace {

using namespace std::chrono_literals;
using test::httpReply;
using test::parseRequest;
using test::Reply;
using test::TestServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A 1 MiB body cap for tests that are not about the cap.
constexpr std::size_t kSmallMax = 1 << 20;

// Every byte value 0 to 255 once, for binary bodies.
std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

HttpResponse reply(HttpResult r) {
  if (const auto* f = std::get_if<HttpFailure>(&r)) {
    ADD_FAILURE() << "expected a reply, got failure " << f->kind << ": " << f->text;
    // Returns an empty response so the calling test can go on after the recorded failure.
    return {};
  }
  return std::get<HttpResponse>(std::move(r));
}

HttpFailure failure(HttpResult r) {
  if (const auto* ok = std::get_if<HttpResponse>(&r)) {
    ADD_FAILURE() << "expected a failure, got status " << ok->status;
    // Returns NoReply with empty text after recording the failure.
    return {HttpFailure::NoReply, ""};
  }
  return std::get<HttpFailure>(std::move(r));
}

// Sets an environment variable for the life of the object, then puts back what was there.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // When the variable is unset, old_ stays empty.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // An empty value removes the variable, so an unset variable stays unset on restore.
  ~EnvVar() { set(old_.value_or("")); }

 private:
  void set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(name_, value.c_str());  // an empty value removes the variable
#else
    // An empty value unsets on POSIX as well, which matches the Windows branch.
    if (value.empty()) {
      unsetenv(name_);
    } else {
      setenv(name_, value.c_str(), 1);
    }
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The protocol's own headers that a backend may add besides the caller's.
bool isProtocolHeader(const std::string& name) {
  static const std::set<std::string> kOwn = {"host", "content-length", "accept-encoding",
                                             "connection"};
  // Header names compare case-insensitively, so the name is lowercased before the lookup.
  std::string lower;
  for (char c : name) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return kOwn.count(lower) > 0;
}

// Names each parameterised case after its `name` member.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};
constexpr CaseName caseName;

// Test listings (CTest's among them) show a case by its name rather than its bytes.
template <class Case>
requires requires(const Case& c) {
  // Applies to any case struct with a name member; gtest finds this PrintTo by argument-dependent
  // lookup.
  c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// A body of nullopt means no body is sent and there is no Content-Length.
struct HeaderCase {
  const char* name;
  std::string method;
  Headers headers;
  std::optional<std::string> body;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, SendsExactlyTheGivenHeadersAndBody) {
  const HeaderCase& c = GetParam();
  TestServer server;
  server.add(Reply{httpReply(200, "{}")});
  HttpClient client(5s, kSmallMax);
  HttpResponse r = reply(client.send({c.method, server.url("/api/x?q=1"), c.headers, c.body}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");

  ASSERT_EQ(server.requests().size(), 1u);
  test::ParsedRequest got = parseRequest(server.requests()[0]);
  EXPECT_EQ(got.method, c.method);
  EXPECT_EQ(got.target, "/api/x?q=1");
  EXPECT_EQ(got.body, c.body.value_or(""));
  // Each given header must arrive once with its exact value.
  for (const auto& [name, value] : c.headers) {
    EXPECT_THAT(got.values(name), ElementsAre(value)) << name;
  }
  for (const auto& [name, value] : got.headers) {
    bool given = false;
    for (const auto& h : c.headers) given = given || h.first == name;
    // Any other header must be one of the protocol's own, and no header may appear twice.
    EXPECT_TRUE(given || isProtocolHeader(name)) << "unexpected header " << name << ": " << value;
    EXPECT_EQ(got.values(name).size(), 1u) << name;
  }
  // Host names the loopback address and the server's port.
  EXPECT_THAT(got.values("Host"), ElementsAre("127.0.0.1:" + std::to_string(server.port())));
  if (c.body) {
    // A body, even an empty one, brings a Content-Length equal to its size; no body brings none.
    EXPECT_THAT(got.values("Content-Length"), ElementsAre(std::to_string(c.body->size())));
  } else {
    EXPECT_THAT(got.values("Content-Length"), IsEmpty());
  }
}

// The same token is sent both as a Bearer Authorization and in its own header.
const Headers kServiceHeaders = {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"User-Agent", "RavloZeveru/0.1.0 (linux)"},
                                 {"Authorization", "Bearer tok-123"},
                                 {"X-Vop-Token", "tok-123"}};

INSTANTIATE_TEST_SUITE_P(
    Requests, HeaderTest,
    ::testing::Values(
        // A GET carries its Content-Type even without a body, and no Accept of the library's.
        HeaderCase{"GetWithoutBody", "GET", kServiceHeaders, std::nullopt},
        HeaderCase{"PostWithBinaryBody", "POST", kServiceHeaders, allBytes()},
        HeaderCase{"PutWithJsonBody", "PUT", kServiceHeaders, R"({"version":3})"},
        // Only the caller's one header: no Content-Type, Accept, User-Agent or Expect added.
        HeaderCase{"PostWithOneHeader", "POST", {{"X-Ravlo", "abc"}}, R"({"cmd":"fill"})"},
        HeaderCase{"PostWithEmptyBody", "POST", {{"X-Ravlo", "abc"}}, ""}),
    caseName);

// Gzip is asked for wherever the backend can decode it (WinHTTP under Wine cannot), and what
// arrives compressed comes out decoded.
TEST(HttpClient, DecodesTheGzipItAsksFor) {
  // A gzip stream; the test requires it to decode to plain.
  static const char kGzip[] =
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x73\xca\xcf\xcb\xca\x2f\x2d\x52\x48\xaf\xca\x2c"
      "\x50\x54\x70\x1a\xe5\x8d\xf2\xf0\xf2\x00\x3c\x63\x6b\xcd\x30\x02\x00\x00";
  std::string plain;
  for (int i = 0; i < 40; ++i) plain += "Bonjour gzip! ";
  TestServer server;
  // Sends gzip only when the request's Accept-Encoding mentions it, so on either path the caller
  // must see plain.
  server.add(test::Script([&plain](const std::string& raw) {
    for (const std::string& v : parseRequest(raw).values("Accept-Encoding")) {
      if (v.find("gzip") != std::string::npos) {
        return Reply{httpReply(200, {{"Content-Encoding", "gzip"}},
                               std::string_view(kGzip, sizeof kGzip - 1))};
      }
    }
    return Reply{httpReply(200, plain)};
  }));
  HttpClient client(5s, kSmallMax);
  EXPECT_EQ(reply(client.send({"GET", server.url("/z"), {}, std::nullopt})).body, plain);
#ifndef _WIN32
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_THAT(parseRequest(server.requests()[0]).values("Accept-Encoding"), ElementsAre("gzip"));
#endif
}

struct ReplyCase {
  const char* name;
  std::string raw;
  int status;
  std::string body;
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Success or failure is the caller's business: every status comes back with its body intact.
TEST_P(ReplyTest, KeepsStatusAndBodyBytes) {
  const ReplyCase& c = GetParam();
  TestServer server;
  server.add(Reply{c.raw});
  HttpClient client(5s, kSmallMax);
  HttpResponse r = reply(client.send({"GET", server.url("/"), {}, std::nullopt}));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.body, c.body);
}

const char kHtml[] = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(
        ReplyCase{"BinaryBody", httpReply(200, allBytes()), 200, allBytes()},
        ReplyCase{"EmptyBody", httpReply(200, ""), 200, ""},
        ReplyCase{"HtmlError", httpReply(500, {{"Content-Type", "text/html"}}, kHtml), 500, kHtml},
        ReplyCase{"JsonNotFound", httpReply(404, R"({"error":"not_found"})"), 404,
                  R"({"error":"not_found"})"},
        ReplyCase{"Chunked",
                  httpReply(200, {{"Transfer-Encoding", "chunked"}},
                            "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"),
                  200, "hello world"},
        // Without a length the body ends with the connection.
        ReplyCase{"UntilClose", "HTTP/1.1 201 Created\r\nConnection: close\r\n\r\nto the end", 201,
                  "to the end"}),
    caseName);

struct CapCase {
  const char* name;
  std::size_t max;
  std::size_t sent;
};

class BodyCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(BodyCapTest, KeepsAtMostMaxBodyBytes) {
  const CapCase& c = GetParam();
  // A 23-letter cycle, so shifted or repeated bytes in the received body are caught.
  auto at = [](std::size_t i) { return static_cast<char>('a' + i % 23); };
  // Built in place: the largest case is 64 MiB, and copies are slow.
  std::string raw = httpReply(200, {{"Content-Length", std::to_string(c.sent)}}, "");
  std::size_t head = raw.size();
  raw.resize(head + c.sent);
  for (std::size_t i = 0; i < c.sent; ++i) raw[head + i] = at(i);
  TestServer server;
  server.add(Reply{std::move(raw)});
  HttpClient client(30s, c.max);
  HttpResponse r = reply(client.send({"GET", server.url("/big"), {}, std::nullopt}));
  EXPECT_EQ(r.status, 200);
  // An oversized body is cut to max rather than failing: "Over" sends 10 bytes and keeps 5.
  ASSERT_EQ(r.body.size(), std::min(c.max, c.sent));
  std::size_t firstWrong = 0;
  while (firstWrong < r.body.size() && r.body[firstWrong] == at(firstWrong)) ++firstWrong;
  // Every kept byte matches its offset, so the first bytes are the ones kept.
  EXPECT_EQ(firstWrong, r.body.size());
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyCapTest,
                         ::testing::Values(CapCase{"Over", 5, 10}, CapCase{"Exact", 10, 10},
                                           CapCase{"ServiceLimit", kServiceMaxBody,
                                                   kServiceMaxBody + 10}),
                         caseName);

TEST(HttpClient, KeepsCookiesInMemoryPerClient) {
  TestServer server;
  // narrow has Path=/only, and no request goes under it, so it is never sent.
  server.add(Reply{httpReply(
      200, {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}, {"Set-Cookie", "narrow=1; Path=/only"}},
      "{}")});
  server.add(Reply{httpReply(200, "{}")});
  server.add(Reply{httpReply(200, {{"Set-Cookie", "sid=; Max-Age=0; Path=/"}}, "{}")});
  server.add(Reply{httpReply(200, "{}")});
  server.add(Reply{httpReply(200, "{}")});

  HttpClient client(5s, kSmallMax);
  HttpClient other(5s, kSmallMax);
  // Replies are handed out in order. The third request, /logout, still carries sid, and its reply
  // deletes sid before the fourth request.
  for (const char* path : {"/login", "/api/vault", "/logout", "/api/vault"}) {
    EXPECT_EQ(reply(client.send({"GET", server.url(path), {}, std::nullopt})).status, 200);
  }
  // A second client has its own jar and sends no cookie.
  EXPECT_EQ(reply(other.send({"GET", server.url("/api/vault"), {}, std::nullopt})).status, 200);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_THAT(parseRequest(requests[0]).values("Cookie"), IsEmpty());
  EXPECT_THAT(parseRequest(requests[1]).values("Cookie"), ElementsAre("sid=abc123"));
  EXPECT_THAT(parseRequest(requests[2]).values("Cookie"), ElementsAre("sid=abc123"));
  EXPECT_THAT(parseRequest(requests[3]).values("Cookie"), IsEmpty()) << "expired cookie sent";
  EXPECT_THAT(parseRequest(requests[4]).values("Cookie"), IsEmpty()) << "cookie leaked";
}

TEST(HttpClient, FollowsRedirectsWithTheirCookies) {
  TestServer server;
  // The cookie set by the redirect reply is already sent on the follow-up request, along with the
  // caller's Accept.
  server.add(Reply{httpReply(302, {{"Location", "/next"}, {"Set-Cookie", "step=1; Path=/"}}, "")});
  server.add(Reply{httpReply(200, "arrived")});
  HttpClient client(5s, kSmallMax);
  HttpResponse r =
      reply(client.send({"GET", server.url("/start"), {{"Accept", "text/plain"}}, std::nullopt}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "arrived");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  test::ParsedRequest second = parseRequest(requests[1]);
  EXPECT_EQ(second.method, "GET");
  EXPECT_EQ(second.target, "/next");
  EXPECT_THAT(second.values("Cookie"), ElementsAre("step=1"));
  EXPECT_THAT(second.values("Accept"), ElementsAre("text/plain"));
}

struct RedirectCase {
  const char* name;
  int status;
  std::string method;
  std::string wantMethod;
  bool keepsBody;
};

class RedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectTest, MethodAndBodyAfterRedirect) {
  const RedirectCase& c = GetParam();
  TestServer server;
  server.add(Reply{httpReply(c.status, {{"Location", "/done"}}, "moved")});
  server.add(Reply{httpReply(200, "ok")});
  HttpClient client(5s, kSmallMax);
  EXPECT_EQ(reply(client.send({c.method, server.url("/form"), {}, "a=1"})).body, "ok");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  test::ParsedRequest second = parseRequest(requests[1]);
  EXPECT_EQ(second.method, c.wantMethod);
  EXPECT_EQ(second.target, "/done");
  EXPECT_EQ(second.body, c.keepsBody ? "a=1" : "");
}

// 301, 302 and 303 turn POST into a GET with no body. PUT keeps its method and body on 302 and
// 303. 307 and 308 keep both.
INSTANTIATE_TEST_SUITE_P(Redirects, RedirectTest,
                         ::testing::Values(RedirectCase{"MovedPost", 301, "POST", "GET", false},
                                           RedirectCase{"FoundPost", 302, "POST", "GET", false},
                                           RedirectCase{"FoundPut", 302, "PUT", "PUT", true},
                                           RedirectCase{"SeeOtherPost", 303, "POST", "GET", false},
                                           RedirectCase{"SeeOtherPut", 303, "PUT", "PUT", true},
                                           RedirectCase{"TemporaryPost", 307, "POST", "POST", true},
                                           RedirectCase{"PermanentPut", 308, "PUT", "PUT", true}),
                         caseName);

TEST(HttpClient, RedirectToAnotherOriginDropsAuthorization) {
  TestServer target;
  target.add(Reply{httpReply(200, "there")});
  TestServer origin;
  // The target listens on another port, so it is another origin. Authorization is dropped there
  // while Accept is kept.
  origin.add(Reply{httpReply(302, {{"Location", target.url("/landing")}}, "")});
  HttpClient client(5s, kSmallMax);
  Headers headers = {{"Authorization", "Bearer secret"}, {"Accept", "application/json"}};
  EXPECT_EQ(reply(client.send({"GET", origin.url("/"), headers, std::nullopt})).body, "there");
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_THAT(parseRequest(origin.requests()[0]).values("Authorization"),
              ElementsAre("Bearer secret"));
  ASSERT_EQ(target.requests().size(), 1u);
  test::ParsedRequest landed = parseRequest(target.requests()[0]);
  EXPECT_THAT(landed.values("Authorization"), IsEmpty());
  EXPECT_THAT(landed.values("Accept"), ElementsAre("application/json"));
}

TEST(HttpClient, EndlessRedirectsGiveNoReply) {
  TestServer server;
  // Twelve redirects are queued, more than the client will follow.
  for (int i = 0; i < 12; ++i) {
    server.add(Reply{httpReply(302, {{"Location", "/r" + std::to_string(i + 1)}}, "")});
  }
  HttpClient client(5s, kSmallMax);
  EXPECT_EQ(failure(client.send({"GET", server.url("/r0"), {}, std::nullopt})).kind,
            HttpFailure::NoReply);
  // The first request and ten redirects, then the client gives up.
  EXPECT_EQ(server.requests().size(), 11u);
}

struct StallCase {
  const char* name;
  std::string sent;  // before the server stalls
  bool answered;
  int status;
  std::string body;
};

class StallTest : public ::testing::TestWithParam<StallCase> {};

// The limit covers the whole exchange: a reply whose head arrived counts, with the body read
// so far; one whose head never completed is no reply at all.
TEST_P(StallTest, TimeLimitEndsTheExchange) {
  const StallCase& c = GetParam();
  TestServer server;
  // The server sends c.sent and then holds the connection for 5 s.
  server.add(Reply{c.sent, 5s});
  // Serves the redirect case's /elsewhere and stalls without sending anything.
  server.add(Reply{"", 5s});  // where a redirect leads
  HttpClient client(300ms, kSmallMax);
  auto start = std::chrono::steady_clock::now();
  HttpResult r = client.send({"GET", server.url("/slow"), {}, std::nullopt});
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The exchange ends near the 300 ms limit (with 50 ms slack), long before the server's 5 s
  // stall.
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 5s);
  if (c.answered) {
    HttpResponse got = reply(r);
    EXPECT_EQ(got.status, c.status);
#ifdef _WIN32
    // Wine's WinHTTP drops the bytes of a read whose look-ahead into the next chunk times out:
    // less may come back, but never other bytes.
    if (std::string_view(c.name) == "PartOfAChunk") {
      EXPECT_TRUE(c.body.starts_with(got.body)) << got.body;
      return;
    }
#endif
    EXPECT_EQ(got.body, c.body);
  } else {
    EXPECT_EQ(failure(r).kind, HttpFailure::NoReply);
    EXPECT_FALSE(failure(r).text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StallTest,
    ::testing::Values(
        StallCase{"NeverAnswers", "", false, 0, ""},
        StallCase{"StatusLineOnly", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", false, 0, ""},
        StallCase{"HeadersOnly", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", true, 200, ""},
        StallCase{"PartOfTheBody", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 100\r\n\r\n{\"err",
                  true, 502, "{\"err"},
        StallCase{"PartOfAChunk",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nabc",
                  true, 200, "helloabc"},
        // The redirect's head is no reply: the one it leads to never comes.
        StallCase{"RedirectThenSilence",
                  "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", false,
                  0, ""}),
    caseName);

TEST(HttpClient, RefusedConnectionIsNoReply) {
  HttpClient client(5s, kSmallMax);
  // Nothing listens on this port, so the connection is refused.
  std::string url = "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/api/vault";
  HttpFailure f = failure(client.send({"GET", url, {}, std::nullopt}));
  EXPECT_EQ(f.kind, HttpFailure::NoReply);
  EXPECT_FALSE(f.text.empty());
}

TEST(HttpClient, BadUrlsSendNothing) {
  TestServer server;
  std::string port = std::to_string(server.port());
  HttpClient client(5s, kSmallMax);
  // The URLs include a space in the host, a space before the port, other schemes, a missing host,
  // a missing scheme, a bare path and an empty string. Each must fail as BadUrl before any
  // connection is made.
  for (const std::string& url : std::vector<std::string>{
           std::string("http://exa mple.com/x"), "http://127.0.0.1 :" + port + "/x",
           "ftp://127.0.0.1:" + port + "/x", "file:///etc/passwd", "http:///api/vault",
           "127.0.0.1:" + port + "/x", std::string("/api/vault"), std::string("")}) {
    HttpFailure f = failure(client.send({"GET", url, {}, std::nullopt}));
    EXPECT_EQ(f.kind, HttpFailure::BadUrl) << url << ": " << f.text;
    EXPECT_FALSE(f.text.empty()) << url;
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpClient, HeaderWithLineBreakIsRefusedUnsent) {
  TestServer server;
  HttpClient client(5s, kSmallMax);
  // A header value containing CR LF is refused before connecting and reported as NoReply.
  HttpFailure f = failure(
      client.send({"GET", server.url("/"), {{"X-Vop-Token", "tok\r\nX-Evil: 1"}}, std::nullopt}));
  EXPECT_EQ(f.kind, HttpFailure::NoReply);
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpClient, LoopbackBypassesTheEnvironmentProxy) {
  std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::unusedPort());
  // Both spellings of the proxy variable point at a dead port, yet a loopback request still goes
  // straight to the server.
  EnvVar http("http_proxy", deadProxy), upper("HTTP_PROXY", deadProxy);
  TestServer server;
  server.add(Reply{httpReply(200, "direct")});
  HttpClient client(5s, kSmallMax);
  EXPECT_EQ(reply(client.send({"GET", server.url("/"), {}, std::nullopt})).body, "direct");
}

TEST(HttpClient, ConcurrentSendsShareOneClient) {
  constexpr int kThreads = 4, kEach = 5;
  TestServer server;
  for (int i = 0; i < kThreads * kEach; ++i) {
    server.add(test::Script([](const std::string& raw) {
      // Each reply echoes its own path in the body and sets a cookie, so all threads write to the
      // client's shared jar.
      return Reply{httpReply(200, {{"Set-Cookie", "last=" + parseRequest(raw).target.substr(1)}},
                             parseRequest(raw).target)};
    }));
  }
  HttpClient client(10s, kSmallMax);
  std::vector<std::future<int>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::async(std::launch::async, [&client, &server, t] {
      int good = 0;
      for (int i = 0; i < kEach; ++i) {
        std::string path = "/t" + std::to_string(t) + "-" + std::to_string(i);
        HttpResult r = client.send({"GET", server.url(path), {}, std::nullopt});
        const auto* ok = std::get_if<HttpResponse>(&r);
        // A send counts only if it got back its own path.
        good += ok && ok->status == 200 && ok->body == path;
      }
      return good;
    }));
  }
  for (auto& w : workers) EXPECT_EQ(w.get(), kEach);
  // Exactly one request reached the server per send: 4 × 5 = 20.
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace rz::net
