/*
 * Tests of the configuration store: where its folder is found, the exact text written, how saving
 * protects the token and replaces the file, and how leniently loading reads. They also cover the
 * run-info file and the platform's token protection. The fixture points the platform's folder
 * variables at a temporary folder through ScopedEnv, so each test starts with no configuration on
 * disk.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/protect.h"
#include "support/scoped_env.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rz::config {
namespace {

namespace fsys = std::filesystem;
using rz::testing::ScopedEnv;
using rz::testing::TempDir;

// Reads a whole file as raw bytes; a missing file gives an empty string.
std::string slurp(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates the parent folders first, since the configuration folder may not exist yet.
void spit(const fsys::path& p, const std::string& text) {
  fsys::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Points the configuration and state folders at a scratch folder.
class ConfigTest : public ::testing::Test {
 protected:
  TempDir tmp;
#ifdef _WIN32
  ScopedEnv appData{"AppData", (tmp.path() / "roaming").string()};
  ScopedEnv profile{"USERPROFILE", (tmp.path() / "home").string()};
  fsys::path dir() const {
    return tmp.path() / "roaming" / "Ravlo";
  }
#else
  ScopedEnv xdgConfig{"XDG_CONFIG_HOME", (tmp.path() / "cfg").string()};
  ScopedEnv xdgState{"XDG_STATE_HOME", (tmp.path() / "state").string()};
  ScopedEnv home{"HOME", (tmp.path() / "home").string()};
  fsys::path dir() const {
    return tmp.path() / "cfg" / "Ravlo";
  }
#endif
  fsys::path file() const {
    return dir() / "zeveru.json";
  }
};

// Loading with no file still creates the folder, owner-only on POSIX. It yields empty fields and
// no secrets map.
TEST_F(ConfigTest, ConfDirIsCreatedEvenForReading) {
  EXPECT_FALSE(fsys::exists(dir()));
  Config c = loadConfig();
  EXPECT_TRUE(fsys::is_directory(dir()));
  EXPECT_EQ(confDir(), dir().string());
  EXPECT_TRUE(c.Server.empty() && c.Email.empty() && c.Token.empty());
  EXPECT_FALSE(c.Secrets.has_value());
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

// On POSIX an empty XDG_CONFIG_HOME counts as unset and falls back to HOME/.config. On Windows an
// unset AppData falls back to USERPROFILE. With neither variable set, the folder is a relative
// path under the working directory.
TEST_F(ConfigTest, ConfDirFallsBackToHomeThenWorkingDirectory) {
#ifdef _WIN32
  {
    ScopedEnv noAppData{"AppData", std::nullopt};
    EXPECT_EQ(confDir(), (tmp.path() / "home" / "Ravlo").string());
  }
  ScopedEnv noAppData{"AppData", ""};
  ScopedEnv noProfile{"USERPROFILE", std::nullopt};
#else
  {
    ScopedEnv emptyXdg{"XDG_CONFIG_HOME", ""};
    EXPECT_EQ(confDir(), (tmp.path() / "home" / ".config" / "Ravlo").string());
  }
  ScopedEnv noXdg{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv noHome{"HOME", std::nullopt};
#endif
  // Switching to the scratch folder keeps the relative folder out of the real working directory,
  // and the original directory is restored afterwards.
  fsys::path cwd = fsys::current_path();
  fsys::current_path(tmp.path());
  EXPECT_EQ(confDir(), "Ravlo");
  EXPECT_TRUE(fsys::is_directory(tmp.path() / "Ravlo"));
  fsys::current_path(cwd);
}

TEST_F(ConfigTest, WrittenBytesAreExact) {
  // The token is protected, so compare with an empty token (written unprotected).
  std::map<std::string, std::string> secrets{{"z@x.fr", R"({"iv":"AAAA","ct":"BB<&>"})"},
                                             {"a@x.fr", "s"}};
  EXPECT_EQ(
      configText("https://h", "a@x.fr", "", secrets),
      "{\n \"server\": \"https://h\",\n \"email\": \"a@x.fr\",\n \"token\": \"\",\n"
      " \"secrets\": {\n  \"a@x.fr\": \"s\",\n"
      "  \"z@x.fr\": \"{\\\"iv\\\":\\\"AAAA\\\",\\\"ct\\\":\\\"BB\\u003c\\u0026\\u003e\\\"}\"\n"
      " }\n}");
  EXPECT_EQ(configText("", "", "", std::nullopt),
            "{\n \"server\": \"\",\n \"email\": \"\",\n \"token\": \"\",\n \"secrets\": null\n}");
  EXPECT_EQ(configText("", "", "", std::map<std::string, std::string>{}),
            "{\n \"server\": \"\",\n \"email\": \"\",\n \"token\": \"\",\n \"secrets\": {}\n}");
}

// The token never appears in the clear, yet loading returns it, so protection is undone on load.
TEST_F(ConfigTest, SaveProtectsTokenAndRoundTrips) {
  const std::string token = "tok-0123456789abcdef-SECRET";
  std::map<std::string, std::string> secrets{{"b@x.fr", "sealed"}};
  saveConfig("https://srv", "b@x.fr", token, secrets);
  std::string text = slurp(file());
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_EQ(text.find(token), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  Config c = loadConfig();
  EXPECT_EQ(c.Server, "https://srv");
  EXPECT_EQ(c.Email, "b@x.fr");
  EXPECT_EQ(c.Token, token);
  ASSERT_TRUE(c.Secrets.has_value());
  EXPECT_EQ(*c.Secrets, secrets);
  // Replaced atomically: nothing but the file itself is left in the folder.
  size_t n = 0;
  // run.json is skipped and only the config file may remain, so no temporary file is left after
  // the replace.
  for (const auto& e : fsys::directory_iterator(dir())) n += e.path().filename() != "run.json";
  EXPECT_EQ(n, 1u);
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

// Loading never fails. A member is taken only under its exact lowercase key with the expected
// type, and secrets counts only when it is an object. Text that is not one complete object,
// including one with trailing text, gives all defaults.
TEST_F(ConfigTest, ReadsWhatItCanAndIgnoresTheRest) {
  struct Case {
    const char* text;
    const char* server;
    const char* email;
    bool hasSecrets;
  };
  const Case cases[] = {
      {R"({"server":"s","email":"e","secrets":null})", "s", "e", false},
      {R"({"server":"s"})", "s", "", false},
      {R"({"server":5,"email":"e","secrets":{}})", "", "e", true},
      {R"([{"server":"s"}])", "", "", false},
      {R"("text")", "", "", false},
      {R"({"server":"s",)", "", "", false},
      {R"({"server":"s"} trailing)", "", "", false},
      {"", "", "", false},
      {R"({"SERVER":"s","extra":[1,2],"email":"e"})", "", "e", false},
  };
  for (const Case& c : cases) {
    spit(file(), c.text);
    Config got = loadConfig();
    EXPECT_EQ(got.Server, c.server) << c.text;
    EXPECT_EQ(got.Email, c.email) << c.text;
    EXPECT_EQ(got.Secrets.has_value(), c.hasSecrets) << c.text;
  }
}

// A token stored unprotected is accepted as it is and comes out protected on the next save.
TEST_F(ConfigTest, PlainTokenIsReadAndProtectedOnNextWrite) {
  const std::string plain(64, 'a');
  spit(file(), R"({"server":"s","email":"e","token":")" + plain + R"(","secrets":{"e":"x"}})");
  Config c = loadConfig();
  EXPECT_EQ(c.Token, plain);
  saveConfig(c.Server, c.Email, c.Token, c.Secrets);
  EXPECT_EQ(slurp(file()).find(plain), std::string::npos);
  EXPECT_EQ(loadConfig().Token, plain);
}

// run.json is written compact, with port first and the token protected. Reading takes a clear
// token as it is and accepts port 0. Each listed malformed text gives nullopt, as does a missing
// file.
TEST_F(ConfigTest, RunInfoRoundTripAndOddFiles) {
  const std::string token(64, 'f');
  ASSERT_TRUE(writeRunInfo({4242, token}));
  std::string text = slurp(dir() / "run.json");
  EXPECT_EQ(text.rfind("{\"port\":4242,\"token\":\"", 0), 0u) << text;
  EXPECT_EQ(text.find(token), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  auto info = readRunInfo();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Port, 4242);
  EXPECT_EQ(info->Token, token);

  spit(dir() / "run.json", R"({"port":0,"token":")" + token + "\"}");
  ASSERT_TRUE(readRunInfo().has_value());
  EXPECT_EQ(readRunInfo()->Port, 0);
  EXPECT_EQ(readRunInfo()->Token, token);  // stored in the clear: taken as it is

  for (const char* bad : {"", "[]", "{\"port\":\"80\"}", "{\"port\":1.5}", "{\"port\":80,"}) {
    spit(dir() / "run.json", bad);
    EXPECT_FALSE(readRunInfo().has_value()) << bad;
  }
  fsys::remove(dir() / "run.json");
  EXPECT_FALSE(readRunInfo().has_value());
}

// Windows uses DPAPI; elsewhere a key file under XDG_STATE_HOME is created, owner-only and 32
// bytes long. An empty token stays empty, and two protections of the same token differ yet both
// are expected to reverse. Text that can't be unprotected comes back unchanged.
TEST(TokenProtection, UsesThePlatformService) {
  TempDir tmp;
#ifdef _WIN32
  EXPECT_STREQ(protectionName(), "DPAPI");
#else
  ScopedEnv xdgState{"XDG_STATE_HOME", tmp.str()};
  EXPECT_STREQ(protectionName(), "key file");
#endif
  // Puts the protection name into the test report output.
  RecordProperty("protection", protectionName());
  EXPECT_EQ(protectToken(""), "");
  std::string a = protectToken("secret-token");
  std::string b = protectToken("secret-token");
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);  // a fresh nonce or salt each time
  EXPECT_EQ(unprotectToken(a), "secret-token");
  EXPECT_EQ(unprotectToken("not base64!"), "not base64!");
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / "Ravlo" / "protect.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
#endif
}

}  // namespace
}  // namespace rz::config
