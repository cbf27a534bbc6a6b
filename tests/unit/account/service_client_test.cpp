/*
 * Unit tests for the service call helper and the num reader. They run against a scripted transport
 * that records each request it is sent and hands back queued replies in order. The call tests
 * check how a request is built: the URL join, header order, token headers and a compact, escaped
 * JSON body. They also check how a reply becomes either a JSON object or an ApiErr holding the
 * status, a code and the parsed object as Data. One test uses the real HttpTransport against a
 * closed local port, and the num tests pin which JSON values read as 64-bit integers and how
 * out-of-range ones saturate.
 */
#include "account/service_client.h"

#include <gtest/gtest.h>

#include <limits>

#include "fakes.h"
#include "json/json.h"

namespace rz::account {
namespace {

using testing::headerOf;
using testing::noReply;
using testing::reply;
using testing::ScriptedTransport;

TEST(CallTest, PostWithTokenCarriesEveryHeaderOnceAndEscapedCompactBody) {
  ScriptedTransport t;
  t.replies.push_back(reply(200, R"({"ok":true})"));
  json::Value body = json::Value::object();
  body.set("b", "<a & b>");
  body.set("a", json::Value::number("1.50"));
  auto r = call(t, "https://svc.test", "tk+/=", "POST", "/api/auth/login", &body);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(t.sent.size(), 1u);
  const net::HttpRequest& req = t.sent[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://svc.test/api/auth/login");
  EXPECT_EQ(req.body, R"({"a":1.50,"b":"\u003ca \u0026 b\u003e"})");
  std::vector<std::pair<std::string, std::string>> want = {{"Content-Type", "application/json"},
                                                           {"Accept", "application/json"},
                                                           {"User-Agent", std::string(kUserAgent)},
                                                           {"Authorization", "Bearer tk+/="},
                                                           {"X-Vop-Token", "tk+/="}};
  // Comparing the whole vector checks header order and that no header appears twice, not just that
  // each is present.
  EXPECT_EQ(req.headers, want);
#ifdef _WIN32
  // The user agent differs only in its platform suffix, chosen at compile time.
  EXPECT_EQ(kUserAgent, "RavloZeveru/0.1.0 (windows)");
#else
  EXPECT_EQ(kUserAgent, "RavloZeveru/0.1.0 (linux)");
#endif
}

// A base URL that already has a path keeps it, and the request path is appended after it. An empty
// token leaves out both auth headers, yet Content-Type is still sent with no body. An empty reply
// body reads as an empty object.
TEST(CallTest, GetWithoutTokenHasNoBodyNoAuthButContentTypeAndKeepsServerPath) {
  ScriptedTransport t;
  t.replies.push_back(reply(200, ""));
  auto r = call(t, "https://svc.test/base/v1", "", "GET", "/api/vault");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->isObject());
  EXPECT_EQ(r->size(), 0u);
  const net::HttpRequest& req = t.sent.at(0);
  EXPECT_EQ(req.url, "https://svc.test/base/v1/api/vault");
  EXPECT_FALSE(req.body.has_value());
  EXPECT_EQ(headerOf(req, "Content-Type"), "application/json");
  EXPECT_EQ(headerOf(req, "Accept"), "application/json");
  EXPECT_FALSE(headerOf(req, "Authorization"));
  EXPECT_FALSE(headerOf(req, "X-Vop-Token"));
}

// One scripted reply and what call must turn it into.
struct ReplyCase {
  int status;
  std::string body;
  std::string code;    // "" for success
  std::string member;  // a member the result (or Data) must have
};

// Only a status from 200 to 299 succeeds, whatever the body. Members come only from a body that
// starts with a complete JSON object, and trailing text after it is ignored. Arrays, cut JSON or
// HTML give an empty object. On failure the code is the object's "error" member when that is a
// non-empty string, otherwise "http_" plus the status: for example, 409 with "error":5 gives
// http_409, while 300 with "moved" gives moved.
TEST(CallTest, StatusDecidesAndTheFirstObjectIsTheMemberSet) {
  const ReplyCase cases[] = {
      {200, "", "", ""},
      {204, R"({"version":3} trailing text)", "", "version"},
      {200, "[1,2]", "", ""},
      {200, R"({"cut":)", "", ""},
      {299, R"({"x":"y"})", "", "x"},
      {404, R"({"error":"not_found"})", "not_found", "error"},
      {401, R"({"error":"bad_credentials","why":1})", "bad_credentials", "why"},
      {500, "<html><body>Internal</body></html>", "http_500", ""},
      {409, R"({"error":""})", "http_409", "error"},
      {409, R"({"error":5})", "http_409", "error"},
      {502, "", "http_502", ""},
      {199, "{}", "http_199", ""},
      {300, R"({"error":"moved"})", "moved", "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    ScriptedTransport t;
    t.replies.push_back(reply(c.status, c.body));
    auto r = call(t, "https://svc.test", "", "GET", "/api/vault");
    const json::Value* members = nullptr;
    if (c.code.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().text();
      // On success the result itself is the member set.
      members = &*r;
    } else {
      ASSERT_FALSE(r.ok());
      const ApiErr* api = r.error().apiErr();
      ASSERT_NE(api, nullptr);
      EXPECT_EQ(api->Status, c.status);
      EXPECT_EQ(api->Code, c.code);
      EXPECT_EQ(r.error().text(), c.code);
      // Data is set on every API error in these cases, even when the body supplied no object.
      ASSERT_NE(api->Data, nullptr);
      members = api->Data.get();
    }
    EXPECT_TRUE(members->isObject());
    if (c.member.empty())
      EXPECT_EQ(members->size(), 0u);
    else
      EXPECT_NE(members->find(c.member), nullptr);
  }
}

// No reply at all maps to an API error with status 0 and text "offline". A transport failure such
// as a bad URL is instead a non-API error that passes the transport's own message through
// unchanged.
TEST(CallTest, NoReplyIsOfflineAndBadUrlIsTheClientsOwnText) {
  ScriptedTransport t;
  t.replies.push_back(noReply());
  auto offline = call(t, "https://svc.test", "", "GET", "/api/vault");
  ASSERT_FALSE(offline.ok());
  ASSERT_TRUE(offline.error().isApi());
  EXPECT_EQ(offline.error().apiErr()->Status, 0);
  EXPECT_EQ(offline.error().text(), "offline");

  t.replies.push_back(net::HttpFailure{net::HttpFailure::BadUrl, "URL malformée : hôte"});
  auto bad = call(t, "https://bad host", "", "GET", "/api/vault");
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().isApi());
  EXPECT_EQ(bad.error().text(), "URL malformée : hôte");
}

// Nothing is expected to listen on port 1 of the loopback address, so the real transport must
// report offline just as the scripted noReply does.
TEST(CallTest, RealClientReportsOfflineWhenNothingListens) {
  HttpTransport t;
  auto r = call(t, "http://127.0.0.1:1", "", "GET", "/api/vault");
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().isApi());
  EXPECT_EQ(r.error().apiErr()->Status, 0);
  EXPECT_EQ(r.error().text(), "offline");
}

// num yields an int64 only for a JSON number written as a plain integer. Strings, fractions (even
// 2.0), exponents, booleans, null, arrays, objects and absent members all give 0, and -0 gives 0.
// Integers past the int64 range clamp rather than wrap: 9223372036854775808 gives max and
// -9223372036854775809 gives min.
TEST(NumTest, OnlyPlainIntegerNumbersCountAndSaturate) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  auto obj = json::parseObject(R"({
    "n": 600000, "neg": -42, "zero": -0, "s": "600000", "frac": 2.0, "exp": 1.5e5, "e": 1e5,
    "big": 12345678901234567890, "max": 9223372036854775807, "over": 9223372036854775808,
    "min": -9223372036854775808, "under": -9223372036854775809, "huge": -99999999999999999999999,
    "t": true, "nul": null, "arr": [1], "o": {"n": 1}})");
  ASSERT_TRUE(obj);
  const std::pair<const char*, std::int64_t> cases[] = {
      {"n", 600000},  {"neg", -42},  {"zero", 0},   {"s", 0},       {"frac", 0},   {"exp", 0},
      {"e", 0},       {"big", kMax}, {"max", kMax}, {"over", kMax}, {"min", kMin}, {"under", kMin},
      {"huge", kMin}, {"t", 0},      {"nul", 0},    {"arr", 0},     {"o", 0},      {"absent", 0},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(num(*obj, name), want) << name;
  // A value that is not an object also gives 0.
  EXPECT_EQ(num(json::Value::array(), "n"), 0);
}

}  // namespace
}  // namespace rz::account
