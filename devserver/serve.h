// Running the service until it is told to stop.
#pragma once

#include "options.h"

namespace vx::devserver {

// Binds, prints "listening on http://HOST:PORT" as the first line of standard
// output, serves until SIGINT/SIGTERM (or stdin EOF when asked) and returns
// the process exit status.
int serve(const Options& options);

// `vellumox-devserver admin [--server ORIGIN] METHOD PATH [JSON]`: one admin
// call, its answer on standard output; exit status 0 iff it succeeded.
int admin_command(const std::vector<std::string>& args);

}  // namespace vx::devserver
