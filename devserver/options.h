// The command line of vellumox-devserver.
#pragma once

#include <string>
#include <vector>

#include "outcome.h"
#include "service.h"

namespace vx::devserver {

struct Options {
  ServiceSettings service;
  std::string host = "127.0.0.1";
  int port = 8417;  // 0: any free port
  bool exit_on_stdin_eof = false;
  bool help = false;
};

// Refused with a one-line reason for unknown flags, missing or bad values.
Outcome<Options> parse_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace vx::devserver
