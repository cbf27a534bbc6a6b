/*
 * Reduces the argument list to two facts: whether a version word appears, and which start word was
 * named last.
 */
#include "app/command_line.h"

#include <string_view>

namespace rz::app {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  for (const std::string& arg : args) {
    std::string_view word = arg;
    while (!word.empty() && (word.front() == '-' || word.front() == '/')) word.remove_prefix(1);
    if (word == "version") {
      cl.version = true;
      return cl;
    }
    if (word == "fill" || word == "background") cl.startCmd = std::string(word);
  }
  return cl;
}

}  // namespace rz::app
