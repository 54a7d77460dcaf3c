// How a test starts and stops a vellumox-devserver process: as its own child
// on Linux, or, for a Windows test under Wine (which cannot start or
// supervise a Linux program), through the Linux-side devserver host that
// runs the test (VX_DEVSERVER_HOST).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

// A running server; destroying it stops the process (SIGTERM, then SIGKILL
// after a grace period). State stays in its data dir.
class DevServerProcess {
 public:
  virtual ~DevServerProcess() = default;
};

struct LaunchedServer {
  std::unique_ptr<DevServerProcess> process;
  // The server's first line of output; nothing when it exited or stayed
  // silent until the start timed out.
  std::optional<std::string> first_line;
};

// Starts the server with `args` (everything after the program's name), its
// error output appended to `log_path`. Throws DevServerError when it cannot
// be started at all.
LaunchedServer launch_devserver(const std::vector<std::string>& args,
                                const std::filesystem::path& log_path);

// `path` as the server process names it (the same path on Linux; the host's
// name of a Wine path under Wine).
std::string server_side_path(const std::filesystem::path& path);

}  // namespace vx::testing
