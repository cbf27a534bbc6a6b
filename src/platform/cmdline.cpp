// Quoting by the rules that CommandLineToArgvW and the Microsoft C runtime use to split a
// command line: backslashes are literal unless they precede a quote; 2n backslashes before a
// quote give n and the quote delimits, 2n+1 give n and a literal quote.
#include <string>
#include <vector>

#include "platform/process.h"

namespace rz::platform {
namespace {

bool needsQuotes(const std::wstring& arg) {
  return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring::npos;
}

void appendArgument(std::wstring& out, const std::wstring& arg) {
  if (!needsQuotes(arg)) {
    out += arg;
    return;
  }
  out.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Double the run before a quote and escape the quote itself.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote must not be escaped by a trailing run.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
}

}  // namespace

std::wstring windowsCommandLine(const std::wstring& program,
                                const std::vector<std::wstring>& args) {
  std::wstring out;
  // The program element is read up to the next quote with no escapes, so it can only be
  // wrapped, never escaped (a file name cannot hold a quote anyway).
  if (program.empty() || program.find_first_of(L" \t") != std::wstring::npos) {
    out = L"\"" + program + L"\"";
  } else {
    out = program;
  }
  for (const auto& arg : args) {
    out.push_back(L' ');
    appendArgument(out, arg);
  }
  return out;
}

}  // namespace rz::platform
