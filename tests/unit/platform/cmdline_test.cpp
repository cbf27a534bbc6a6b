#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/process.h"

namespace rz::platform {
namespace {

struct QuoteCase {
  std::vector<std::wstring> args;
  std::wstring want;  // the command line after the program "p"
};

TEST(WindowsCommandLine, QuotesArguments) {
  const std::vector<QuoteCase> cases = {
      {{}, L"p"},
      {{L"plain", L"a\\b\\", L"x=y"}, L"p plain a\\b\\ x=y"},
      {{L""}, L"p \"\""},
      {{L"", L""}, L"p \"\" \"\""},
      {{L"a b"}, L"p \"a b\""},
      {{L"tab\there"}, L"p \"tab\there\""},
      {{L"line\nbreak", L"v\vtab"}, L"p \"line\nbreak\" \"v\vtab\""},
      {{L"say \"hi\""}, L"p \"say \\\"hi\\\"\""},
      {{L"\""}, L"p \"\\\"\""},
      {{L"a\"b"}, L"p \"a\\\"b\""},
      // Backslashes before a quote are doubled, plus one for the quote.
      {{L"a\\\"b"}, L"p \"a\\\\\\\"b\""},
      {{L"a\\\\\"b"}, L"p \"a\\\\\\\\\\\"b\""},
      // A trailing run is doubled only when a closing quote follows it.
      {{L"dir with space\\"}, L"p \"dir with space\\\\\""},
      {{L"C:\\Program Files\\x\\\\"}, L"p \"C:\\Program Files\\x\\\\\\\\\""},
      {{L"C:\\dir\\"}, L"p C:\\dir\\"},
      // Backslashes inside a quoted argument but not before a quote stay single.
      {{L"\\\\server\\share name\\f"}, L"p \"\\\\server\\share name\\f\""},
      {{L"url.dll,FileProtocolHandler", L"http://127.0.0.1:8080/?t=a&b=%20"},
       L"p url.dll,FileProtocolHandler http://127.0.0.1:8080/?t=a&b=%20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsCommandLine(L"p", c.args), c.want) << c.want.size();
  }
}

TEST(WindowsCommandLine, QuotesProgramOnlyWhenNeeded) {
  EXPECT_EQ(windowsCommandLine(L"reg", {L"query"}), L"reg query");
  EXPECT_EQ(windowsCommandLine(L"C:\\Program Files\\App\\app.exe", {L"x"}),
            L"\"C:\\Program Files\\App\\app.exe\" x");
  // The program element takes no escapes: a trailing backslash stays single.
  EXPECT_EQ(windowsCommandLine(L"C:\\a b\\", {}), L"\"C:\\a b\\\"");
  EXPECT_EQ(windowsCommandLine(L"", {L"x"}), L"\"\" x");
}

// The splitting rules of CommandLineToArgvW for the arguments after the program element,
// written from its documentation, so that random arguments can be checked for a round trip.
std::vector<std::wstring> splitArguments(const std::wstring& line) {
  std::vector<std::wstring> out;
  std::wstring cur;
  bool inArg = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const wchar_t c = line[i];
    if (c == L'\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == L'\\') ++n, ++i;
      if (i < line.size() && line[i] == L'"') {
        cur.append(n / 2, L'\\');
        if (n % 2 == 1) cur.push_back(L'"'), ++i;
      } else {
        cur.append(n, L'\\');
      }
      inArg = true;
    } else if (c == L'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
        cur.push_back(L'"');  // "" inside quotes: a literal quote
        i += 2;
        continue;
      }
      quoted = !quoted;
      inArg = true;
      ++i;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (inArg) out.push_back(cur);
      cur.clear();
      inArg = false;
      ++i;
    } else {
      cur.push_back(c);
      inArg = true;
      ++i;
    }
  }
  if (inArg) out.push_back(cur);
  return out;
}

TEST(WindowsCommandLine, RandomArgumentsSplitBackExactly) {
  const std::wstring alphabet = L"ab \t\"\\\\\\\n";
  std::mt19937 rng(20240611);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::wstring> args(rng() % 4);
    for (auto& a : args) {
      const std::size_t len = rng() % 8;
      for (std::size_t k = 0; k < len; ++k) a.push_back(alphabet[rng() % alphabet.size()]);
    }
    const std::wstring line = windowsCommandLine(L"p", args);
    ASSERT_EQ(line.rfind(L"p", 0), 0u);
    ASSERT_EQ(splitArguments(line.substr(1)), args) << "round " << round;
  }
}

}  // namespace
}  // namespace rz::platform
