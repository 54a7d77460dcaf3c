#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "main/cleanup_mode.h"
#include "main/client_mode.h"
#include "main/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (vx::wants_unregister(args)) {
    return vx::run_cleanup_mode();
  }
  std::error_code ec;
  const auto executable = std::filesystem::absolute(argc > 0 ? argv[0] : "", ec);
  return vx::run_client_mode(executable);
}
