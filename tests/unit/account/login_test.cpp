/*
 * Tests Session::Login and Session::Factor against FakeService, a fake clock and a sandboxed
 * configuration folder. The tests check which requests go out, with which bodies and headers, and
 * how addresses and e-mails are normalised. They also check when a stored sealed secret key
 * replaces the typed one, when the old token is sent back, how factor tickets are kept or
 * replaced, and what is saved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/login_rules.h"
#include "account/session.h"
#include "config/config.h"
#include "fakes.h"

namespace rz::account {
namespace {

using testing::bodyOf;
using testing::ConfigSandbox;
using testing::FakeClock;
using testing::FakeService;
using testing::noReply;
using testing::reply;

const std::string kServer = "https://svc.test";
const std::string kEmail = "alice@example.com";
const std::string kMaster = "Mot de passe <&> d'été";
const std::string kTyped = "a3k9p qrstu-vwxyz 22 ı";  // normalised: A3K9P-QRSTU-VWXYZ-22I

// The secret key as the session is expected to normalise kTyped; proofs are compared against it.
std::string expectedSk() {
  return crypto::normSecret(kTyped);
}

// The key that seals the stored secret copy, derived from the master password and the service salt
// with no secret key and kLocalIterations.
crypto::Key32 localKey(const std::string& master, const std::string& salt) {
  return crypto::derive(master, "", salt, kLocalIterations).value().key;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LoginTest : public ::testing::Test {
 protected:
  ConfigSandbox sandbox;
  FakeService svc;
  FakeClock clock;
  Session sess{svc, clock};

  Result<LoginResult> login(const std::string& secret = kTyped, const std::string& email = kEmail,
                            const std::string& server = kServer,
                            const std::string& master = kMaster) {
    return sess.Login(server, email, master, secret);
  }

  // The proof that a login with this secret key and iteration count must send.
  std::string proof(const std::string& sk, std::int64_t iterations = 100000) {
    return crypto::derive(kMaster, sk, svc.salt, iterations).value().proof;
  }

  // Writes zeveru.json as an earlier login would have, with a sealed copy for `email`.
  void storeCopy(const std::string& email, const std::string& sk, const std::string& master,
                 std::map<std::string, std::string> others = {}) {
    // others carries sealed copies for other e-mails so tests can check they survive. The saved
    // token "ancien-jeton" belongs to kServer and this e-mail.
    json::Value plain = json::Value::object();
    plain.set("sk", sk);
    others[email] =
        crypto::blobJSON(crypto::encryptJSON(localKey(master, svc.salt), plain).value());
    config::saveConfig(kServer, email, "ancien-jeton", others);
  }

  // Callers must have sent at least one login, since back() on an empty vector is undefined.
  const net::HttpRequest& lastLogin() { return *svc.requestsTo("POST", "/api/auth/login").back(); }
};

TEST_F(LoginTest, SecretKeyIsAskedWithHintAndOnlyThePreloginIsSent) {
  // Both typed values count as no usable key. The login stops after the prelogin and asks for the
  // secret with the service's hint.
  for (std::string typed : {"", " 0 1 - 10 "}) {
    SCOPED_TRACE(typed);
    svc.sent.clear();
    auto r = login(typed, "  Alice@Example.COM ");
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->need, "secret");
    EXPECT_EQ(r->hint, svc.hint);
    ASSERT_EQ(svc.sent.size(), 1u);
    EXPECT_EQ(svc.sent[0].url, kServer + "/api/auth/prelogin");
    // The e-mail is trimmed and lowercased before it is sent.
    EXPECT_EQ(*svc.sent[0].body, R"({"email":"alice@example.com"})");
    EXPECT_FALSE(sess.hasPending());
    EXPECT_FALSE(sess.Unlocked());
  }
  // With no login waiting on a factor, Factor fails locally with no_ticket and sends nothing.
  auto f = sess.Factor("123456");
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().text(), "no_ticket");
  EXPECT_EQ(svc.sent.size(), 1u);
}

TEST_F(LoginTest, LoginWithoutFactorUnlocksSavesAndDownloads) {
  // Surrounding whitespace is dropped from both values, trailing slashes from the server, and "É"
  // lowercases to "é".
  auto r = login(kTyped, " \tÉLODIE@Example.COM  ", "  https://svc.test///  ");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->need, "");
  EXPECT_EQ(r->hint, "");

  ASSERT_EQ(svc.sent.size(), 3u);
  EXPECT_EQ(svc.sent[0].url, "https://svc.test/api/auth/prelogin");
  EXPECT_EQ(svc.sent[1].url, "https://svc.test/api/auth/login");
  json::Value body = bodyOf(svc.sent[1]);
  EXPECT_EQ(json::textOf(body, "email"), "élodie@example.com");
  EXPECT_EQ(json::textOf(body, "auth_hash"), proof(expectedSk()));
  EXPECT_EQ(json::textOf(body, "kind"), "desktop");
  EXPECT_EQ(json::textOf(body, "label"), kDeviceLabel);
  // The fresh sandbox holds no earlier login, so no device_token is sent and the body has exactly
  // email, auth_hash, kind and label.
  EXPECT_EQ(body.find("device_token"), nullptr);
  EXPECT_EQ(body.size(), 4u);
  EXPECT_FALSE(testing::headerOf(svc.sent[1], "Authorization"));
  // The download after the login is authenticated with the new token.
  EXPECT_EQ(svc.sent[2].method, "GET");
  EXPECT_EQ(svc.sent[2].url, "https://svc.test/api/vault");
  EXPECT_EQ(testing::headerOf(svc.sent[2], "Authorization"), "Bearer " + svc.token);
  EXPECT_EQ(testing::headerOf(svc.sent[2], "X-Vop-Token"), svc.token);

  EXPECT_TRUE(sess.Unlocked());
  EXPECT_FALSE(sess.hasPending());
  EXPECT_EQ(sess.email(), "élodie@example.com");
  EXPECT_EQ(sess.token(), svc.token);
  EXPECT_EQ(sess.server(), "https://svc.test");
  EXPECT_EQ(sess.version(), svc.version);
  ASSERT_NE(sess.vault(), nullptr);
  EXPECT_EQ(*sess.vault(), emptyVault());

  auto f = sess.Factor("123456");
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().text(), "no_ticket");
  EXPECT_EQ(f.error().apiErr()->Status, 0);

  config::Config cfg = config::loadConfig();
  EXPECT_EQ(cfg.Server, "https://svc.test");
  EXPECT_EQ(cfg.Email, "élodie@example.com");
  EXPECT_EQ(cfg.Token, svc.token);
  ASSERT_TRUE(cfg.Secrets);
  ASSERT_EQ(cfg.Secrets->size(), 1u);
  // The secret key is stored sealed under the e-mail. Opening it with the local key gives exactly
  // {"sk": normalised key}.
  auto sealed = json::parseObject(cfg.Secrets->at("élodie@example.com"));
  ASSERT_TRUE(sealed);
  auto opened = crypto::decryptJSON(localKey(kMaster, svc.salt), crypto::blobFrom(*sealed));
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(json::toJSON(*opened), R"({"sk":")" + expectedSk() + R"("})");
  // loadConfig returns the token, yet the raw zeveru.json text must not contain it verbatim.
  EXPECT_EQ(slurp(sandbox.dir() / "zeveru.json").find(svc.token), std::string::npos);
}

TEST_F(LoginTest, StoredCopyWinsOverTypedKeyAndIsResealedWithNewNonce) {
  // before keeps the sealed text so the later iv can be compared with it.
  storeCopy(kEmail, "STORE-DKEY2", kMaster, {{"bob@example.com", "blob-de-bob"}});
  std::string before = config::loadConfig().Secrets->at(kEmail);

  // The typed key is wrong, yet the proof comes from the stored key, so the copy takes precedence.
  auto r = login("WRONG-TYPED-KEY");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->need, "");
  EXPECT_EQ(json::textOf(bodyOf(lastLogin()), "auth_hash"), proof("STORE-DKEY2"));
  // Same server and e-mail as the stored login: its token goes back as the device token.
  EXPECT_EQ(json::textOf(bodyOf(lastLogin()), "device_token"), "ancien-jeton");

  config::Config cfg = config::loadConfig();
  EXPECT_EQ(cfg.Token, svc.token);
  EXPECT_EQ(cfg.Secrets->at("bob@example.com"), "blob-de-bob");
  std::string oldIv(json::textOf(*json::parseObject(before), "iv"));
  auto now = json::parseObject(cfg.Secrets->at(kEmail));
  // Resealing the same key must produce a different iv.
  EXPECT_NE(json::textOf(*now, "iv"), oldIv);
  auto opened = crypto::decryptJSON(localKey(kMaster, svc.salt), crypto::blobFrom(*now));
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(json::textOf(*opened, "sk"), "STORE-DKEY2");
}

TEST_F(LoginTest, StoredCopyUnderAnotherMasterFallsBackToTheTypedKey) {
  // Sealed under another master, the copy can't be opened with kMaster, so with an empty typed key
  // the login asks for the secret again.
  storeCopy(kEmail, "STORE-DKEY2", "un autre mot de passe");
  auto r = login("");
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->need, "secret");
  EXPECT_EQ(r->hint, svc.hint);
  EXPECT_EQ(svc.sent.size(), 1u);

  // With the key typed this time, the login goes on with it and rewrites the copy.
  svc.next("POST /api/auth/login", reply(401, R"({"error":"bad_credentials"})"));
  auto failed = login(kTyped);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "bad_credentials");
  EXPECT_EQ(failed.error().apiErr()->Status, 401);
  EXPECT_EQ(json::textOf(bodyOf(lastLogin()), "auth_hash"), proof(expectedSk()));
  // A refused login still leaves the session pending and locked.
  EXPECT_TRUE(sess.hasPending());
  EXPECT_FALSE(sess.Unlocked());
}

TEST_F(LoginTest, DeviceTokenOnlyForTheSameServerAndEmailWithAToken) {
  struct Case {
    std::string server, email, token;
    bool sent;
  };
  // Only the first case matches the server, the e-mail and a non-empty token exactly. A trailing
  // slash on the stored server is enough to withhold the token.
  const Case cases[] = {
      {kServer, kEmail, "jeton-stocké", true},
      {kServer, "bob@example.com", "jeton-stocké", false},
      {kServer + "/", kEmail, "jeton-stocké", false},
      {"https://autre.test", kEmail, "jeton-stocké", false},
      {kServer, kEmail, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server + " " + c.email + " " + c.token);
    // Each case overwrites the saved configuration and fails the login with 401, so only the
    // request body is examined.
    config::saveConfig(c.server, c.email, c.token, std::nullopt);
    svc.next("POST /api/auth/login", reply(401, R"({"error":"bad_credentials"})"));
    ASSERT_FALSE(login().ok());
    json::Value body = bodyOf(lastLogin());
    const json::Value* dt = body.find("device_token");
    if (c.sent) {
      ASSERT_NE(dt, nullptr);
      EXPECT_EQ(dt->text(), c.token);
    } else {
      EXPECT_EQ(dt, nullptr);
    }
  }
}

TEST(LoginRulesTest, IterationFloor) {
  // These cases expect 600000 for 99999, 0, -1 and the smallest int64, and expect 100000 and
  // 2000000 to pass unchanged.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {99999, 600000},  {0, 600000},        {-1, 600000},
      {100000, 100000}, {2000000, 2000000}, {std::numeric_limits<std::int64_t>::min(), 600000}};
  for (auto [given, used] : cases) EXPECT_EQ(loginIterations(given), used) << given;
}

TEST_F(LoginTest, MissingIterationCountDerivesWithTheFallback) {
  // With no iter in the prelogin reply, the proof must be derived with 600000 iterations.
  svc.iter.reset();
  svc.next("POST /api/auth/login", reply(401, R"({"error":"bad_credentials"})"));
  ASSERT_FALSE(login().ok());
  EXPECT_EQ(json::textOf(bodyOf(lastLogin()), "auth_hash"), proof(expectedSk(), 600000));
}

TEST_F(LoginTest, SaltThatIsNotBase64FailsWithTheDecoderText) {
  // An undecodable salt fails after the prelogin with a non-API error with non-empty text, leaving
  // no pending factor.
  svc.salt = "pas du base64 !";
  auto r = login();
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().isApi());
  EXPECT_FALSE(r.error().text().empty());
  EXPECT_EQ(svc.sent.size(), 1u);
  EXPECT_FALSE(sess.hasPending());
}

TEST_F(LoginTest, SecondFactorGoesToItsPathWithTicketAsSentAndTrimmedCode) {
  struct Case {
    std::string need, path;
  };
  // "totp" goes to /api/auth/2fa, while "email" and uppercase "TOTP" both go to
  // /api/auth/device-code.
  for (const Case& c : {Case{"totp", "/api/auth/2fa"}, Case{"email", "/api/auth/device-code"},
                        Case{"TOTP", "/api/auth/device-code"}}) {
    SCOPED_TRACE(c.need);
    svc.sent.clear();
    sess.Lock();
    svc.need = c.need;
    // A ticket with spaces and URL-special characters checks that it is sent back exactly as
    // received.
    svc.ticket = " tk/+=é <&> ";
    auto r = login();
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(r->need, c.need);
    EXPECT_EQ(r->hint, "");
    EXPECT_TRUE(sess.hasPending());
    EXPECT_FALSE(sess.Unlocked());
    EXPECT_EQ(sess.token(), "");

    // A refused code keeps the ticket for the next try.
    svc.next("POST " + c.path, reply(401, R"({"error":"bad_code"})"));
    auto refused = sess.Factor("000000");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), "bad_code");
    EXPECT_TRUE(sess.hasPending());

    // The code loses its surrounding whitespace but keeps its inner space.
    auto f = sess.Factor(" \t12 34\n ");
    ASSERT_TRUE(f.ok()) << f.error().text();
    EXPECT_EQ(*f, "");
    auto factors = svc.requestsTo("POST", c.path);
    ASSERT_EQ(factors.size(), 2u);
    json::Value body = bodyOf(*factors[1]);
    EXPECT_EQ(json::textOf(body, "ticket"), " tk/+=é <&> ");
    EXPECT_EQ(json::textOf(body, "code"), "12 34");
    EXPECT_EQ(body.size(), 2u);
    EXPECT_TRUE(sess.Unlocked());
    EXPECT_FALSE(sess.hasPending());
    EXPECT_EQ(sess.token(), svc.token);
    EXPECT_EQ(svc.sent.back().method, "GET");
  }
}

TEST_F(LoginTest, RepeatedNeedReplacesTheTicket) {
  svc.need = "totp";
  svc.ticket = "premier";
  ASSERT_TRUE(login().ok());
  // The 2fa reply asks for another factor with a new ticket. Factor returns that need, and the
  // next code goes to device-code with the new ticket.
  svc.next("POST /api/auth/2fa", reply(200, R"({"need":"email","ticket":"second"})"));
  auto f = sess.Factor("111111");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*f, "email");
  svc.next("POST /api/auth/device-code", reply(401, R"({"error":"bad_code"})"));
  ASSERT_FALSE(sess.Factor("222222").ok());
  EXPECT_EQ(json::textOf(bodyOf(svc.sent.back()), "ticket"), "second");
}

TEST_F(LoginTest, LockEndsAWaitingFactor) {
  svc.need = "totp";
  ASSERT_TRUE(login().ok());
  sess.Lock();
  EXPECT_FALSE(sess.hasPending());
  auto f = sess.Factor("123456");
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().text(), "no_ticket");
}

TEST_F(LoginTest, UnsafeAddressesFailBeforeAnythingIsSentOrChanged) {
  // A previous server is set so the test can show that a rejected address leaves it in place.
  sess.setServer("https://avant.test");
  for (std::string addr :
       {"http://example.com", "HTTPS://svc.test", "Https://svc.test",
        "http://localhost@127.0.0.2:1", "http://127.0.0.10:1", "http://localhost.evil.example",
        "http://127.0.0.1.evil.example", "http://localhost:80@evil.example", "http://localhostx",
        "ftp://svc.test", "svc.test", "http://LOCALHOST:1", " http ://localhost"}) {
    SCOPED_TRACE(addr);
    auto r = login(kTyped, kEmail, addr);
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(r.error().isApi());
    EXPECT_EQ(r.error().text(), "server_https");
    EXPECT_EQ(r.error().apiErr()->Status, 0);
  }
  EXPECT_TRUE(svc.sent.empty());
  EXPECT_EQ(sess.server(), "https://avant.test");
}

TEST_F(LoginTest, SafeAddressesAreNormalisedAndUsed) {
  // Empty or blank input uses kDefaultServer. Surrounding whitespace and trailing slashes are
  // dropped ("/base//" becomes "/base"), and "localhost:" keeps its colon.
  const std::pair<std::string, std::string> cases[] = {
      {"", std::string(kDefaultServer)},
      {" \t ", std::string(kDefaultServer)},
      {"http://localhost", "http://localhost"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"  http://127.0.0.1:1/base//  ", "http://127.0.0.1:1/base"},
      {"http://localhost:", "http://localhost:"},
      {"https://x", "https://x"},
  };
  for (const auto& [typed, used] : cases) {
    SCOPED_TRACE(typed);
    svc.sent.clear();
    // An empty key stops each login after the prelogin, which goes to the normalised address.
    auto r = login("", kEmail, typed);
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(svc.sent.size(), 1u);
    EXPECT_EQ(svc.sent[0].url, used + "/api/auth/prelogin");
    EXPECT_EQ(sess.server(), used);
  }
}

TEST_F(LoginTest, NewLoginClearsTheTokenEvenWhenItFails) {
  ASSERT_TRUE(login().ok());
  EXPECT_EQ(sess.token(), svc.token);
  // The second prelogin gets no reply, reported as offline. The token is cleared anyway, while the
  // session stays unlocked with its e-mail.
  svc.next("POST /api/auth/prelogin", noReply());
  auto r = login();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "offline");
  EXPECT_EQ(sess.token(), "");
  EXPECT_TRUE(sess.Unlocked());
  EXPECT_EQ(sess.email(), kEmail);
}

}  // namespace
}  // namespace rz::account
