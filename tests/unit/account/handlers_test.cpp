/*
 * Tests the account request handlers directly against the fake service, clock and sandboxed
 * configuration. run builds a POST request, passes the body parsed as a JSON object (an empty
 * object when it doesn't parse), expects status 200 and returns the reply body. Failures therefore
 * arrive as 200 replies with "error" and "status" members.
 */
#include "account/handlers.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "json/json.h"

namespace rz::account {
namespace {

using testing::ConfigSandbox;
using testing::FakeClock;
using testing::FakeService;

class HandlersTest : public ::testing::Test {
 protected:
  ConfigSandbox sandbox;
  FakeService svc;
  FakeClock clock;
  // Members are built in declaration order, so svc and clock exist before the session that takes
  // them.
  Session sess{svc, clock};

  using Fn = void (*)(Session&, web::ReplyWriter&, const web::Request&, const json::Value&);
  std::string run(Fn fn, const std::string& body = "{}") {
    auto req = web::Request::make("POST", "/api/x", {});
    EXPECT_TRUE(req);
    web::ReplyWriter w;
    fn(sess, w, *req, json::parseObject(body).value_or(json::Value::object()));
    EXPECT_EQ(w.status(), 200);
    return w.body();
  }
};

TEST_F(HandlersTest, LockAlwaysAnswersOk) {
  EXPECT_EQ(run(handleLock), "{\"ok\":true}\n");
  EXPECT_EQ(run(handleLock), "{\"ok\":true}\n");
}

TEST_F(HandlersTest, FailuresCarryCodeAndStatus) {
  EXPECT_EQ(run(handleSync), "{\"error\":\"locked\",\"status\":0}\n");
  EXPECT_EQ(run(handleFactor, R"({"code":"1"})"), "{\"error\":\"no_ticket\",\"status\":0}\n");
  EXPECT_EQ(run(handleLogin, R"({"server":"http://evil.test","email":"a@b","master":"m"})"),
            "{\"error\":\"server_https\",\"status\":0}\n");
  // None of the three failures above sends anything to the service.
  EXPECT_TRUE(svc.sent.empty());
}

TEST_F(HandlersTest, LoginAndFactorRepliesCarryTheNeed) {
  // Members of another type count as absent: the number typed as secret gives no key.
  EXPECT_EQ(run(handleLogin, R"({"server":"https://svc.test","email":"a@b","master":"m",)"
                             R"("secret":12345})"),
            "{\"hint\":\"Indice : la bo\xc3\xaete bleue\",\"need\":\"secret\"}\n");
  svc.need = "totp";
  EXPECT_EQ(run(handleLogin, R"({"server":"https://svc.test","email":"a@b","master":"m",)"
                             R"("secret":"ABCDE"})"),
            "{\"hint\":\"\",\"need\":\"totp\"}\n");
  // After the totp need, a code completes the login, so "need" comes back empty and the session
  // unlocks.
  EXPECT_EQ(run(handleFactor, R"({"code":"123456"})"), "{\"need\":\"\"}\n");
  EXPECT_TRUE(sess.Unlocked());
  EXPECT_EQ(run(handleSync), "{\"ok\":true}\n");
}

}  // namespace
}  // namespace rz::account
