// Starting and stopping one child process whose stdout is read line by line.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

struct ChildProcess {
  int pid = -1;
  int stdin_fd = -1;   // write end of the child's stdin; closing it is EOF for the child
  int stdout_fd = -1;  // read end of the child's stdout
};

// Starts `argv[0]` with `argv`; stderr is appended to `stderr_path`.
// Throws DevServerError when the process cannot be started.
ChildProcess spawn_child(const std::vector<std::string>& argv,
                         const std::filesystem::path& stderr_path);

// The first line the child writes to stdout, without the line break; nothing
// when the child exits or stays silent until `timeout`.
std::optional<std::string> read_first_line(int fd, std::chrono::milliseconds timeout);

// Sends SIGTERM, waits up to `grace`, then SIGKILL; reaps the child and
// closes its pipes. Postcondition: child.pid == -1.
void stop_child(ChildProcess& child, std::chrono::milliseconds grace);

}  // namespace vx::testing
