// Why start-up stopped.
#pragma once

#include <string>
#include <string_view>

namespace vx {

struct StartupFailure {
  int exit_status;
  std::string message;  // the whole line for standard error

  // A step the process cannot live without: "{step_message}: {error}".
  static StartupFailure fatal(std::string_view step_message, std::string_view error);
};

}  // namespace vx
