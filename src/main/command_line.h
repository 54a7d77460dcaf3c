// What the command line asks for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

enum class CommandLineRequest {
  RunClient,   // no argument the program knows
  Unregister,  // "--unregister": the one-shot clean-up
  Version,     // "--version": print version_text() and exit
  Help,        // "--help": print help_text() and exit
};

// `args` excludes the program name. "--unregister" anywhere wins, so no
// other argument can keep the clean-up from running; otherwise the first of
// "--version" and "--help" decides. Arguments match whole and
// case-sensitively; every other argument is ignored.
CommandLineRequest parse_command_line(const std::vector<std::string>& args);

// One line, without the line break.
std::string version_text();
// A short block ending in a line break.
std::string_view help_text();

}  // namespace vx
