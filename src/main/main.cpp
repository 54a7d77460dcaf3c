#include <string>
#include <vector>

#include "main/cleanup_mode.h"
#include "main/client_mode.h"
#include "main/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vx::wants_unregister(args) ? vx::run_cleanup_mode() : vx::run_client_mode();
}
