// The devserver as this test's own child process.
#include <unistd.h>

#include <chrono>

#include "support/child_process.h"
#include "support/devserver_process.h"

namespace vx::testing {
namespace {

// Starts the server as a direct child, waits up to 30 seconds for its first line of output, then
// hands the process to a ChildServer, whose destructor stops it with a 10 second grace period.
constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(10);

class ChildServer final : public DevServerProcess {
 public:
  explicit ChildServer(ChildProcess child) : child_(child) {}
  ~ChildServer() override { stop_child(child_, kStopGrace); }

 private:
  ChildProcess child_;
};

}  // namespace

LaunchedServer launch_devserver(const std::vector<std::string>& args,
                                const std::filesystem::path& log_path) {
  std::vector<std::string> argv = {VX_DEVSERVER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child = spawn_child(argv, log_path);
  auto line = read_first_line(child.stdout_fd, kStartTimeout);
  ::close(child.stdout_fd);
  // ChildServer receives a copy of child, so the closed descriptor is cleared first; its number
  // may be reused.
  child.stdout_fd = -1;
  return {std::make_unique<ChildServer>(child), std::move(line)};
}

std::string server_side_path(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace vx::testing
