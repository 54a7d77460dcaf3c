// vellumox-devserver: a local stand-in for the Vellumox web service.
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "serve.h"

int main(int argc, char** argv) {
  using namespace vx::devserver;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // "admin" counts only as the first argument; the remaining ones go to the command without it.
  if (!args.empty() && args[0] == "admin") {
    return admin_command(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  auto options = parse_options(args);
  if (!options.ok()) {
    // Refusals go to standard error with status 2, whereas requested help goes to standard output
    // with status 0.
    std::cerr << "vellumox-devserver: " << options.reason() << "\n" << kUsage;
    return 2;
  }
  if (options.value().help) {
    std::cout << kUsage;
    return 0;
  }
  return serve(options.value());
}
