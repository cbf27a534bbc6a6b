/*
 * Checks `isLoopbackHost` against host spellings that must and must not count as loopback. Also
 * checks `requestProblem` on methods, header names and header values that must pass or be flagged.
 */
#include "net/request_check.h"

#include <gtest/gtest.h>

namespace rz::net::detail {
namespace {

TEST(RequestCheck, LoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "localhost.", "api.localhost", "127.0.0.1",
                           "127.255.255.254", "127.1.2.3", "::1", "[::1]"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  // These near misses must fail: text around "localhost", an octet above 255, three or five
  // octets, a first part of 1270, and a trailing letter.
  for (const char* host :
       {"", "localhost.evil.example", "mylocalhost", "128.0.0.1", "127.0.0", "127.0.0.1.5",
        "127.0.0.256", "1270.0.0.1", "127.0.0.1x", "::2", "example.com"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

TEST(RequestCheck, MethodAndHeaderProblems) {
  // Builds a request with the given method and exactly one header. The URL is fixed and the last
  // field is left empty.
  auto problem = [](std::string method, std::string name, std::string value) {
    return requestProblem(
        {std::move(method), "http://h/", {{std::move(name), std::move(value)}}, {}});
  };
  EXPECT_FALSE(problem("", "Authorization", "Bearer a.b-c_d~e+f/g="));
  EXPECT_FALSE(problem("PUT", "X-Empty", ""));
  EXPECT_FALSE(problem("GET", "X-Tab", "a\tb \xc3\xa9"));
  // CR, LF or NUL in a value, a space or colon in a name, an empty name, and a method carrying a
  // request line are all flagged.
  EXPECT_TRUE(problem("GET", "X-A", "a\r\nX-B: b"));
  EXPECT_TRUE(problem("GET", "X-A", "a\nb"));
  EXPECT_TRUE(problem("GET", "X-A", std::string("a\0b", 3)));
  EXPECT_TRUE(problem("GET", "X A", "v"));
  EXPECT_TRUE(problem("GET", "X-A:", "v"));
  EXPECT_TRUE(problem("GET", "", "v"));
  EXPECT_TRUE(problem("GET /x HTTP/1.1\r\n", "X-A", "v"));
  // An empty method is accepted above and read back as GET.
  EXPECT_EQ(methodOf({"", "http://h/", {}, {}}), "GET");
}

}  // namespace
}  // namespace rz::net::detail
