/*
 * Tests the cookie store that HTTP sending relies on. parseCookieDate reads the date forms servers
 * send and rejects impossible dates. CookieJar::store takes one Set-Cookie value for a site at a
 * given time, and header builds the Cookie header for a site at a given time. Passing the time
 * explicitly keeps the expiry checks deterministic.
 */
#include "net/cookie_jar.h"

#include <gtest/gtest.h>

namespace rz::net::detail {
namespace {

// A fixed number of seconds since the epoch, passed to every store and header call.
constexpr std::int64_t kNow = 1700000000;

// Builds {secure, host, path}; by default a plain, non-secure site at "/".
CookieSite site(const char* host, const char* path = "/", bool secure = false) {
  return {secure, host, path};
}

TEST(CookieDate, ParsesTheFormsServersSend) {
  // The three date forms map to the same instant, and names are case-insensitive. A two-digit 70
  // means 1970 while 69 means 2069. 1601 is accepted and 1600 refused, and a leap day is valid
  // only in a leap year.
  const std::pair<const char*, std::int64_t> good[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"wed, 09 JUN 2021 10:18:14 gmt", 1623233894},
      {"Thu, 01 Jan 70 00:00:00 GMT", 0},
      {"6 Nov 69 0:0:0", 3150921600},
      {"Mon, 01 Jan 1601 00:00:00 GMT", -11644473600},
      {"Thu, 29 Feb 2024 23:59:59 GMT", 1709251199},
  };
  for (const auto& [text, want] : good) EXPECT_EQ(parseCookieDate(text), want) << text;
  for (const char* bad :
       {"", "Thu, 01 Jan 2020", "Sat, 30 Feb 2020 10:00:00 GMT", "Thu, 29 Feb 2023 10:00:00 GMT",
        "Fri, 32 Jan 2020 10:00:00 GMT", "Mon, 01 Jan 1600 10:00:00 GMT",
        "Wed, 01 Jan 2020 24:00:00 GMT", "Wed, 01 Jan 2020 10:60:00 GMT",
        "Wed, 01 Foo 2020 10:00:00 GMT", "Wed, 01 Jan 20201 10:00:00 GMT", "tomorrow"}) {
    EXPECT_EQ(parseCookieDate(bad), std::nullopt) << bad;
  }
}

// A cookie without Domain goes only to its own host. A Domain attribute, with its leading dot and
// case ignored, covers that domain and all its subdomains. A Domain that does not contain the
// request host is dropped.
TEST(CookieJar, HostOnlyAndDomainCookies) {
  CookieJar jar;
  jar.store(site("a.example.com"), "host=1", kNow);
  jar.store(site("a.example.com"), "wide=2; Domain=.Example.COM", kNow);
  jar.store(site("a.example.com"), "foreign=3; Domain=other.com", kNow);
  jar.store(site("a.example.com"), "tld=4; Domain=com", kNow);
  jar.store(site("a.example.com"), "sibling=5; Domain=b.example.com", kNow);
  EXPECT_EQ(jar.header(site("a.example.com"), kNow), "host=1; wide=2");
  EXPECT_EQ(jar.header(site("example.com"), kNow), "wide=2");
  EXPECT_EQ(jar.header(site("x.a.example.com"), kNow), "wide=2");
  // Suffix matching stops at a label boundary, so a host that merely ends in the same letters gets
  // nothing.
  EXPECT_EQ(jar.header(site("badexample.com"), kNow), "");
  EXPECT_EQ(jar.header(site("other.com"), kNow), "");
  EXPECT_EQ(jar.header(site("b.example.com"), kNow), "wide=2");
}

// An IP host never takes a Domain cookie and never shares with another address.
TEST(CookieJar, IpHostsMatchOnlyThemselves) {
  CookieJar jar;
  jar.store(site("127.0.0.1"), "sid=1", kNow);
  jar.store(site("127.0.0.1"), "dom=2; Domain=0.0.1", kNow);
  EXPECT_EQ(jar.header(site("127.0.0.1"), kNow), "sid=1");
  EXPECT_EQ(jar.header(site("127.0.0.2"), kNow), "");
}

TEST(CookieJar, PathsAndTheirOrder) {
  CookieJar jar;
  // The default path is the request path up to its last slash, so "/api/vault" becomes "/api".
  jar.store(site("h", "/api/vault"), "dflt=1", kNow);  // default path "/api"
  jar.store(site("h", "/"), "root=2; Path=/", kNow);
  jar.store(site("h", "/"), "deep=3; Path=/api/vault/", kNow);
  jar.store(site("h", "/"), "odd=4; Path=relative", kNow);  // default path "/"
  // Longer paths come first; cookies with equal paths keep their storage order.
  EXPECT_EQ(jar.header(site("h", "/api/vault/x"), kNow), "deep=3; dflt=1; root=2; odd=4");
  EXPECT_EQ(jar.header(site("h", "/api"), kNow), "dflt=1; root=2; odd=4");
  // "/apix" does not match "/api": a path prefix must end at a segment boundary.
  EXPECT_EQ(jar.header(site("h", "/apix"), kNow), "root=2; odd=4");
  // "/api/vault" falls outside the "/api/vault/" cookie's path.
  EXPECT_EQ(jar.header(site("h", "/api/vault"), kNow), "dflt=1; root=2; odd=4");
}

TEST(CookieJar, SecureCookiesStayOnHttps) {
  CookieJar jar;
  jar.store(site("h", "/", true), "s=1; Secure; HttpOnly", kNow);
  // A Secure cookie received over plain HTTP is dropped.
  jar.store(site("h", "/", false), "fromPlain=2; Secure", kNow);
  EXPECT_EQ(jar.header(site("h", "/", true), kNow), "s=1");
  EXPECT_EQ(jar.header(site("h", "/", false), kNow), "");
}

TEST(CookieJar, ExpiryReplacementAndDeletion) {
  CookieJar jar;
  jar.store(site("h"), "a=1", kNow);
  jar.store(site("h"), "b=1; Max-Age=60", kNow);
  jar.store(site("h"), "c=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT", kNow);
  // Max-Age wins over Expires, so d expires at kNow + 10.
  jar.store(site("h"), "d=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Max-Age=10", kNow);
  jar.store(site("h"), "e=1; Max-Age=abc", kNow);  // ignored attribute: a session cookie
  EXPECT_EQ(jar.header(site("h"), kNow), "a=1; b=1; c=1; d=1; e=1");
  EXPECT_EQ(jar.header(site("h"), kNow + 30), "a=1; b=1; c=1; e=1");
  // A cookie whose expiry equals the current time has already expired: b, with Max-Age=60, is gone
  // at kNow + 60.
  EXPECT_EQ(jar.header(site("h"), kNow + 60), "a=1; c=1; e=1");

  const std::int64_t later = kNow + 60;
  jar.store(site("h"), "f=1", later);
  jar.store(site("h"), "a=2", later);  // same name, domain and path: replaced, keeps its place
  jar.store(site("h"), "c=; Max-Age=0", later);
  jar.store(site("h"), "e=; Expires=Thu, 01 Jan 1970 00:00:00 GMT", later);
  jar.store(site("h"), "gone=1; Max-Age=-1", later);
  // Max-Age=0, a negative Max-Age and a past Expires all delete or refuse the cookie. The replaced
  // a=2 stays ahead of the newer f.
  EXPECT_EQ(jar.header(site("h"), later), "a=2; f=1");
}

TEST(CookieJar, IgnoresMalformedCookies) {
  CookieJar jar;
  // A cookie without a name, or with control bytes such as CR and LF, is refused.
  for (const char* bad : {"novalue", "=value", " =value", "a=b\x01", "a=b\r\nX: y", ""}) {
    jar.store(site("h"), bad, kNow);
  }
  EXPECT_EQ(jar.header(site("h"), kNow), "");
  jar.store(site("h"), "  spaced  =  v w  ; Path = /", kNow);
  jar.store(site("h"), "empty=", kNow);
  // Spaces around the name and value are trimmed, inner spaces are kept, and an empty value is
  // allowed.
  EXPECT_EQ(jar.header(site("h"), kNow), "spaced=v w; empty=");
}

}  // namespace
}  // namespace rz::net::detail
