// Runs the real vellumox-sync binary as a test user and collects what it
// printed.
#pragma once

#include <string>
#include <vector>

#include "config/test_user.h"

namespace vx::testing {

struct ClientRun {
  int pid = -1;
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Starts the client with `args` in `user`'s home and XDG folders (the rest
// of this process's environment passes through) and waits for it to end.
ClientRun run_client(const TestUser& user, const std::vector<std::string>& args = {});

}  // namespace vx::testing
