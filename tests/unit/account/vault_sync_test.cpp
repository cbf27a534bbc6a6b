/*
 * Tests of Session's vault handling against a FakeService, which keeps an encrypted vault with a
 * version number, and a FakeClock for idle timing. Each VaultTest logs in, derives the key and
 * downloads the vault, then clears the recorded requests so counts start at zero. Mutate downloads
 * the vault, runs the caller's Change on it and uploads it with the version it was based on. A 409
 * makes it download and try again, up to four uploads. Sync only downloads, and Lock drops the
 * document while keeping email and token.
 */
#include <gtest/gtest.h>

#include "account/session.h"
#include "fakes.h"
#include "json/json.h"

namespace rz::account {
namespace {

using testing::bodyOf;
using testing::ConfigSandbox;
using testing::FakeClock;
using testing::FakeService;
using testing::noReply;
using testing::reply;

const std::string kSk = "ABCDE-FGHJK";
const std::string kMaster = "maître";

// Builds a minimal entry; type defaults to login, the only type Entries lists.
json::Value entry(const std::string& id, const std::string& type = "login") {
  json::Value e = json::Value::object();
  e.set("id", id);
  e.set("type", type);
  return e;
}

// Starts from emptyVault so the other members keep their defaults, then replaces entries with the
// given list, keeping its order.
json::Value docWith(std::initializer_list<json::Value> entries) {
  json::Value doc = emptyVault();
  json::Value list = json::Value::array();
  for (const auto& e : entries) list.push(e);
  doc.set("entries", std::move(list));
  return doc;
}

// Reads the id of every entry of a document; the document must have an entries member.
std::vector<std::string> ids(const json::Value& doc) {
  std::vector<std::string> out;
  for (const json::Value& e : *doc.find("entries")) out.emplace_back(json::textOf(e, "id"));
  return out;
}

// EntryList holds pointers into a document, so ids are read through them.
std::vector<std::string> ids(const EntryList& list) {
  std::vector<std::string> out;
  for (const json::Value* e : list) out.emplace_back(json::textOf(*e, "id"));
  return out;
}

// An unlocked session whose service holds a vault with a login entry and a note.
class VaultTest : public ::testing::Test {
 protected:
  ConfigSandbox sandbox;
  FakeService svc;
  FakeClock clock;
  Session sess{svc, clock};

  // Derived once per process, because derivation runs 100000 iterations. A fresh FakeService
  // supplies the salt, and that salt must equal svc's for the stored vault to open after login.
  static const crypto::Key32& key() {
    static const crypto::Key32 k =
        crypto::derive(kMaster, kSk, FakeService().salt, 100000).value().key;
    return k;
  }

  // The vault holds login entry a and note n before login, so the login download finds it. An
  // empty need means login asks for no further step.
  void SetUp() override {
    svc.store(key(), docWith({entry("a"), entry("n", "note")}));
    auto r = sess.Login("https://svc.test", "alice@example.com", kMaster, kSk);
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(r->need, "");
    ASSERT_TRUE(sess.Unlocked());
    // Cleared so each test counts only its own requests.
    svc.sent.clear();
  }

  // Adds login entry "c"; counts its runs.
  int runs = 0;
  // The returned Change captures this, so it must not outlive the fixture. runs counts how often
  // Mutate applied it, which is once per downloaded document.
  Change addC() {
    return [this](json::Value& doc) {
      ++runs;
      doc.find("entries")->push(entry("c"));
      return Status();
    };
  }
};

// The note n is left out because only login-type entries are listed.
TEST_F(VaultTest, LoginDownloadedTheVaultAndEntriesAreItsLoginItems) {
  EXPECT_EQ(sess.version(), svc.version);
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"a"}));
}

TEST_F(VaultTest, EmptyDocumentHasExactlyItsFourMembers) {
  EXPECT_EQ(json::toJSON(emptyVault()),
            R"({"entries":[],"groups":[],"settings":{"equiv":"","fill":"auto","noFill":"",)"
            R"("sites":{}},"trash":[]})");
}

// Each reply carries version 41 with no blob, or a null, string or array blob. The session must
// take the version and an empty document rather than fail. The second Sync restores the service's
// real vault so the next case starts from it.
TEST_F(VaultTest, DownloadWithoutAnObjectBlobStoresTheEmptyDocumentAndItsVersion) {
  for (std::string blob : {"", R"(,"blob":null)", R"(,"blob":"texte")", R"(,"blob":[1])"}) {
    SCOPED_TRACE(blob);
    svc.next("GET /api/vault", reply(200, R"({"version":41)" + blob + "}"));
    ASSERT_TRUE(sess.Sync().ok());
    EXPECT_EQ(sess.version(), 41);
    EXPECT_EQ(*sess.vault(), emptyVault());
    ASSERT_TRUE(sess.Sync().ok());  // back to the service's own vault
  }
}

// A decrypted document whose entries member is missing or not an array gets an empty array in its
// place. Every other member, unknown ones included, is kept as it was.
TEST_F(VaultTest, OpenedDocumentGetsAnEntriesArrayWhenItHasNone) {
  for (std::string doc : {R"({"groups":[1]})", R"({"entries":{"id":"a"},"x":1})"}) {
    SCOPED_TRACE(doc);
    svc.store(key(), *json::parseObject(doc));
    ASSERT_TRUE(sess.Sync().ok());
    json::Value want = *json::parseObject(doc);
    want.set("entries", json::Value::array());
    EXPECT_EQ(*sess.vault(), want);
    EXPECT_TRUE(sess.Entries().empty());
  }
}

// A blob that fails to open under the session key, or opens to something other than an object,
// makes Sync fail with decrypt. The session still adopts the new version and keeps the same
// Document. The later Mutate meets the same error on its download, before it runs the change or
// uploads.
TEST_F(VaultTest, UnopenableBlobIsDecryptKeepsTheVaultAndTakesTheVersion) {
  Document before = sess.vault();
  crypto::Key32 foreign{};
  foreign[0] = 1;
  struct Case {
    std::string name;
    crypto::blob sealed;
  };
  const Case cases[] = {
      {"foreign key", crypto::encryptJSON(foreign, docWith({})).value()},
      {"null", crypto::encryptJSON(key(), json::Value()).value()},
      {"array", crypto::encryptJSON(key(), json::Value::array()).value()},
      {"bad base64", crypto::blob{"###", "###"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    svc.vault = c.sealed;
    ++svc.version;
    Status st = sess.Sync();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "decrypt");
    EXPECT_EQ(st.error().apiErr()->Status, 0);
    EXPECT_EQ(sess.version(), svc.version);
    EXPECT_EQ(sess.vault(), before);
  }
  runs = 0;
  Status st = sess.Mutate(addC());
  EXPECT_EQ(st.error().text(), "decrypt");
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 0u);
}

// The scripted PUT handler stores a newer vault holding entry b and answers 409. The second
// download therefore sees b, and the change is applied again on top of it.
TEST_F(VaultTest, OneConflictThenSuccessAppliesTheChangeToEachNewDocument) {
  // Another device uploads entry "b" just before our first upload arrives.
  svc.next("PUT /api/vault", [this](const net::HttpRequest&) {
    svc.store(key(), docWith({entry("a"), entry("n", "note"), entry("b")}));
    return reply(409, R"({"error":"version"})");
  });
  std::int64_t before = svc.version;
  ASSERT_TRUE(sess.Mutate(addC()).ok());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 2u);
  EXPECT_EQ(svc.count("GET", "/api/vault"), 2u);

  // b stays before c in the final document, so the change was replayed on the new document rather
  // than the first attempt being resent.
  EXPECT_EQ(ids(svc.open(key())), (std::vector<std::string>{"a", "n", "b", "c"}));
  EXPECT_EQ(*sess.vault(), svc.open(key()));
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(sess.version(), svc.version);

  // The first upload names the version it started from, and the second names before + 1, the
  // version after the handler's store. The body keys are in sorted order: blob (iv, then ct),
  // entry_count, then version. entry_count is 4 because it counts the note as well.
  auto puts = svc.requestsTo("PUT", "/api/vault");
  EXPECT_EQ(bodyOf(*puts[0]).find("version")->text(), std::to_string(before));
  const std::string& last = *puts[1]->body;
  EXPECT_TRUE(last.starts_with(R"({"blob":{"iv":")")) << last;
  EXPECT_NE(last.find(R"(","ct":")"), std::string::npos);
  EXPECT_NE(last.find(R"(},"entry_count":4,"version":)" + std::to_string(before + 1) + "}"),
            std::string::npos)
      << last;
}

// Four 409s use up the retries. The change ran on each of the four downloads, and a fifth download
// follows the last refusal. The result is a conflict API error with status 0, and Entries is back
// to the service's vault.
TEST_F(VaultTest, FourConflictsGiveConflictAfterFourUploadsAndFiveDownloads) {
  for (int i = 0; i < 4; ++i) svc.next("PUT /api/vault", reply(409, "{}"));
  Status st = sess.Mutate(addC());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "conflict");
  EXPECT_EQ(st.error().apiErr()->Status, 0);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 4u);
  EXPECT_EQ(svc.count("GET", "/api/vault"), 5u);
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"a"}));
}

// A refusal other than 409 stops at once. One more download replaces the local document, so the
// change is lost, and the service's own code and status are returned.
TEST_F(VaultTest, OtherUploadFailureDownloadsOnceMoreAndDropsTheChange) {
  svc.next("PUT /api/vault", reply(500, "<html>panne</html>"));
  Status st = sess.Mutate(addC());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "http_500");
  EXPECT_EQ(st.error().apiErr()->Status, 500);
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 1u);
  EXPECT_EQ(svc.count("GET", "/api/vault"), 2u);
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"a"}));
}

// When the download after a refused upload fails, the locally changed document stays in place.
// Entries then shows c although the service never received it, and the returned error is still the
// upload's.
TEST_F(VaultTest, FailedDownloadAfterARefusedUploadLeavesTheUnsentChange) {
  svc.next("PUT /api/vault", reply(403, R"({"error":"quota"})"));
  svc.next("GET /api/vault", [this](const net::HttpRequest& r) { return svc.serve(r); });
  svc.next("GET /api/vault", noReply());
  Status st = sess.Mutate(addC());
  EXPECT_EQ(st.error().text(), "quota");
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"a", "c"}));
}

TEST_F(VaultTest, OfflineFirstDownloadUploadsNothing) {
  svc.next("GET /api/vault", noReply());
  Status st = sess.Mutate(addC());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "offline");
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 0u);
}

// An error from the change is returned as it is, with no upload. A change that alters nothing is
// still uploaded and raises the version by one.
TEST_F(VaultTest, ChangeErrorIsReturnedWithoutUploadAndNoOpChangeStillUploads) {
  Status st = sess.Mutate([](json::Value&) { return Status(Error::api(0, "not_found")); });
  EXPECT_EQ(st.error().text(), "not_found");
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 0u);

  std::int64_t before = svc.version;
  ASSERT_TRUE(sess.Mutate([](json::Value&) { return Status(); }).ok());
  EXPECT_EQ(svc.count("PUT", "/api/vault"), 1u);
  EXPECT_EQ(sess.version(), before + 1);
}

// An EntryList keeps its own reference to the document it came from. After Sync and Mutate replace
// the session's document, old still reads a, and its doc still holds a and n.
TEST_F(VaultTest, EntriesStayValidAndUnchangedAfterAPullReplacedTheDocument) {
  EntryList old = sess.Entries();
  ASSERT_EQ(old.size(), 1u);
  svc.store(key(), docWith({entry("z")}));
  ASSERT_TRUE(sess.Sync().ok());
  ASSERT_TRUE(sess.Mutate(addC()).ok());
  EXPECT_EQ(ids(old), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ids(*old.doc), (std::vector<std::string>{"a", "n"}));
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"z", "c"}));
}

// Locking twice is harmless. Once locked, Sync and Mutate fail with locked before sending anything
// or running the change, while email and token remain.
TEST_F(VaultTest, LockTwiceThenEverythingIsLockedButIdentityStays) {
  std::string token = sess.token();
  sess.Lock();
  sess.Lock();
  EXPECT_FALSE(sess.Unlocked());
  EXPECT_TRUE(sess.Entries().empty());
  EXPECT_EQ(sess.vault(), nullptr);
  for (Status st : {sess.Sync(), sess.Mutate(addC())}) {
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "locked");
    EXPECT_EQ(st.error().apiErr()->Status, 0);
  }
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(svc.sent.empty());
  EXPECT_EQ(sess.email(), "alice@example.com");
  EXPECT_EQ(sess.token(), token);
}

// touch restarts the idle period. Exactly kIdleLimit later the session is not yet idle, and one
// nanosecond more makes it idle, so the comparison is strict.
TEST_F(VaultTest, IdleOnlyStrictlyAfterThirtyMinutesWithoutUse) {
  clock.t += std::chrono::minutes(20);
  sess.touch();
  clock.t += kIdleLimit;
  EXPECT_FALSE(sess.idle());
  sess.lockIfIdle();
  EXPECT_TRUE(sess.Unlocked());
  clock.t += std::chrono::nanoseconds(1);
  EXPECT_TRUE(sess.idle());
  sess.lockIfIdle();
  EXPECT_FALSE(sess.Unlocked());
  EXPECT_FALSE(sess.idle());  // a locked session is never idle
}

// Even with an empty secret key argument, the failed download still leaves the session unlocked
// with no document. A later Sync then opens the stored vault, so the key in use matches it.
TEST_F(VaultTest, LoginWhoseDownloadFailsIsUnlockedWithoutVault) {
  sess.Lock();
  svc.next("GET /api/vault", noReply());
  auto r = sess.Login("https://svc.test", "alice@example.com", kMaster, "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "offline");
  EXPECT_TRUE(sess.Unlocked());
  EXPECT_EQ(sess.vault(), nullptr);
  EXPECT_TRUE(sess.Entries().empty());
  ASSERT_TRUE(sess.Sync().ok());
  EXPECT_EQ(ids(sess.Entries()), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace rz::account
