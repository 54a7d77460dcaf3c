/*
 * Dispatches on the parsed request: the version and help texts are printed directly, the other two
 * requests run their own mode.
 */
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "main/cleanup_mode.h"
#include "main/client_mode.h"
#include "main/command_line.h"
#include "main/exit_status.h"

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the range is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (vx::parse_command_line(args)) {
    case vx::CommandLineRequest::Unregister:
      return vx::run_cleanup_mode();
    case vx::CommandLineRequest::Version:
      std::cout << vx::version_text() << '\n';
      return vx::kExitOk;
    case vx::CommandLineRequest::Help:
      std::cout << vx::help_text();
      return vx::kExitOk;
    case vx::CommandLineRequest::RunClient:
      break;
  }
  std::error_code ec;
  // The error_code overload does not throw; on failure the path is empty and the client still
  // starts.
  const auto executable = std::filesystem::absolute(argc > 0 ? argv[0] : "", ec);
  return vx::run_client_mode(executable);
}
