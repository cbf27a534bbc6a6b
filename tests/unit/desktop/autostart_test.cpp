/*
 * Tests two Autostart implementations through handleAutostart. RegAutostart runs a "reg" program
 * through an injected ProcessRunner to add, query and delete a named value under the Run key.
 * XdgAutostart writes or removes a desktop entry file. Both get the executable path from a
 * PathFinder. Replies are {"autostart":bool,"ok":true} or {"error":text}, and only a JSON true
 * "on" turns autostart on.
 */
#include "desktop/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/json.h"
#include "support/scoped_env.h"

namespace rz::desktop {
namespace {

// The per-user Run key that every reg command line names.
const std::string kKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A registry behind a fake "reg": exit codes as reg.exe gives them.
struct FakeReg {
  // Every argument list passed to reg, in order, plus the single value the fake registry holds.
  std::vector<std::vector<std::string>> commands;
  std::optional<std::string> value;
  bool startFails = false;

  // add stores the data argument and exits 0; query and delete exit 0 only if a value existed,
  // else 1, and delete also clears it.
  ProcessRunner runner() {
    return [this](const std::string& program, const std::vector<std::string>& args) -> Result<int> {
      EXPECT_EQ(program, "reg");
      commands.push_back(args);
      if (startFails) return Error("reg: not found");
      if (args[0] == "add") {
        // args[7] is the data that follows "/d" in the add command line.
        value = args[7];
        return 0;
      }
      const bool had = value.has_value();
      if (args[0] == "delete") value.reset();
      return had ? 0 : 1;
    };
  }
};

// A PathFinder that always succeeds with the given path.
PathFinder exeAt(std::string path) {
  return [path] { return Result<std::string>(path); };
}

// Parses a request assumed valid, runs handleAutostart and returns the compact JSON reply.
std::string reply(Autostart& a, std::string_view req) {
  return json::toJSON(handleAutostart(a, *json::parse(req)));
}

TEST(RegAutostartTest, CommandLinesAndReplies) {
  FakeReg reg;
  RegAutostart a(reg.runner(), exeAt("C:\\Program Files\\Ravlo\\ravlo-bureau.exe"));

  // delete exits 1 when nothing is registered, yet the reply still reports success.
  EXPECT_EQ(reply(a, R"({"on":false})"), R"({"autostart":false,"ok":true})")
      << "switching off while nothing is registered";
  EXPECT_EQ(reply(a, R"({"on":true})"), R"({"autostart":true,"ok":true})");
  EXPECT_EQ(reply(a, R"({"on":true})"), R"({"autostart":true,"ok":true})");
  EXPECT_EQ(*reg.value, "\"C:\\Program Files\\Ravlo\\ravlo-bureau.exe\" --background");

  using Args = std::vector<std::string>;
  const Args del{"delete", kKey, "/v", "RavloZeveru", "/f"};
  const Args query{"query", kKey, "/v", "RavloZeveru"};
  const Args add{
      "add", kKey,     "/v", "RavloZeveru",
      "/t",  "REG_SZ", "/d", "\"C:\\Program Files\\Ravlo\\ravlo-bureau.exe\" --background",
      "/f"};
  // Each request sets and then queries: off gives delete then query, and each on gives add then
  // query.
  EXPECT_EQ(reg.commands, (std::vector<Args>{del, query, add, query, add, query}));

  // A missing "on", the string "true" and the number 1 all mean off, and a value left at an old
  // path is removed.
  for (const char* off : {R"({})", R"({"on":"true"})", R"({"on":1})"}) {
    reg.value = "\"D:\\old\\ravlo-bureau.exe\" --background";
    EXPECT_EQ(reply(a, off), R"({"autostart":false,"ok":true})") << off;
  }
}

TEST(RegAutostartTest, AnyValueOfThatNameCountsAsEnabled) {
  FakeReg reg;
  // Only the name is checked, so a value pointing at another executable still counts as enabled.
  reg.value = "\"D:\\moved\\ravlo-bureau.exe\" --background";
  RegAutostart a(reg.runner(), exeAt("C:\\x.exe"));
  EXPECT_TRUE(a.autostartEnabled());
}

TEST(RegAutostartTest, Failures) {
  FakeReg reg;
  RegAutostart noExe(reg.runner(),
                     [] { return Result<std::string>(Error("executable path: gone")); });
  // The PathFinder error becomes the reply, and no reg command runs.
  EXPECT_EQ(reply(noExe, R"({"on":true})"), R"({"error":"executable path: gone"})");
  EXPECT_TRUE(reg.commands.empty());

  RegAutostart a([](const std::string&, const std::vector<std::string>&) { return Result<int>(5); },
                 exeAt("C:\\x.exe"));
  // A nonzero exit from add becomes "exit status 5"; off still replies ok, and the failing query
  // reads as disabled.
  EXPECT_EQ(reply(a, R"({"on":true})"), R"({"error":"exit status 5"})");
  EXPECT_EQ(reply(a, R"({"on":false})"), R"({"autostart":false,"ok":true})");

  reg.startFails = true;
  RegAutostart unstartable(reg.runner(), exeAt("C:\\x.exe"));
  // The runner's own error text is passed through, and a runner that cannot start reads as
  // disabled.
  EXPECT_EQ(reply(unstartable, R"({"on":true})"), R"({"error":"reg: not found"})");
  EXPECT_FALSE(unstartable.autostartEnabled());
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(XdgAutostartTest, WritesAndRemovesTheDesktopEntry) {
  rz::testing::TempDir dir;
  // The conf/autostart folders do not exist yet; switching on has to create them.
  const auto file = dir.path() / "conf" / "autostart" / "ravlo-bureau.desktop";
  XdgAutostart a(file.string(), exeAt("/opt/ravlo zeveru/ravlo-bureau"));

  EXPECT_EQ(reply(a, R"({"on":false})"), R"({"autostart":false,"ok":true})");
  EXPECT_EQ(reply(a, R"({"on":true})"), R"({"autostart":true,"ok":true})");
  EXPECT_EQ(slurp(file),
            "[Desktop Entry]\nType=Application\nName=Ravlo Zeveru\n"
            "Exec=\"/opt/ravlo zeveru/ravlo-bureau\" --background\n");
  EXPECT_EQ(reply(a, R"({"on":true})"), R"({"autostart":true,"ok":true})");
  // "yes" counts as off, so the file is deleted.
  EXPECT_EQ(reply(a, R"({"on":"yes"})"), R"({"autostart":false,"ok":true})");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 0)
      << "no temporary file left behind";
}

TEST(XdgAutostartTest, ExecEscapesWhatDesktopEntriesInterpret) {
  auto entry = desktopEntry("/h/a\"b`c$d\\e%f/r");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("Exec=\"/h/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f/r\" --background\n"),
            std::string::npos)
      << *entry;
  // A newline or a DEL character in the path makes desktopEntry fail.
  EXPECT_FALSE(desktopEntry("/h/a\nb"));
  EXPECT_FALSE(desktopEntry("/h/a\x7f"));
}

#ifndef _WIN32
TEST(XdgAutostartTest, FileLocation) {
  using rz::testing::ScopedEnv;
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/x/conf");
    ScopedEnv home("HOME", "/home/u");
    // A set XDG_CONFIG_HOME is used directly; an empty one falls back to HOME/.config; with both
    // unset the path is empty.
    EXPECT_EQ(xdgAutostartFile(), "/x/conf/autostart/ravlo-bureau.desktop");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(xdgAutostartFile(), "/home/u/.config/autostart/ravlo-bureau.desktop");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(xdgAutostartFile(), "");
    // With no file path, switching on fails while switching off succeeds, and autostart reads as
    // disabled.
    XdgAutostart a(xdgAutostartFile(), exeAt("/bin/x"));
    EXPECT_FALSE(a.setAutostart(true));
    EXPECT_TRUE(a.setAutostart(false));
    EXPECT_FALSE(a.autostartEnabled());
  }
}
#endif

}  // namespace
}  // namespace rz::desktop
