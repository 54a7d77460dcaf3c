/*
 * Maps the arguments to one request and supplies the texts for two of them; nothing is printed
 * here.
 */
#include "main/command_line.h"

#include <algorithm>

#include "product.h"

namespace vx {

CommandLineRequest parse_command_line(const std::vector<std::string>& args) {
  // A separate pass over all arguments, so "--version --unregister" still gives Unregister, while
  // the loop below settles "--help --version" as Help.
  if (std::find(args.begin(), args.end(), "--unregister") != args.end()) {
    return CommandLineRequest::Unregister;
  }
  for (const auto& arg : args) {
    if (arg == "--version") {
      return CommandLineRequest::Version;
    }
    if (arg == "--help") {
      return CommandLineRequest::Help;
    }
  }
  return CommandLineRequest::RunClient;
}

std::string version_text() {
  return std::string(kProductName) + " " + std::string(kProductVersion);
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view help_text() {
  return "Usage: vellumox-sync [--unregister | --version | --help]\n"
         "Keeps a local folder in step with your Vellumox file store; its icon and menu\n"
         "live in the desktop's notification area (VELLUMOX_TRAY=terminal: on the terminal).\n"
         "  --unregister  remove the sync folder's Cloud Files registration and exit\n"
         "  --version     print the version and exit\n"
         "  --help        print this help and exit\n";
}

}  // namespace vx
