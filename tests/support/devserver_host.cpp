// vx-devserver-host DEVSERVER -- COMMAND [ARGUMENTS...]
//
// Runs COMMAND (a Windows test under Wine) beside a loopback control service
// through which it starts and stops DEVSERVER processes on the Linux side,
// since a program under Wine can neither start a Linux program nor read its
// output. COMMAND finds the service in VX_DEVSERVER_HOST:
//   POST /start {"args": [...], "log": PATH} -> {"id": N, "line": FIRST-LINE-OR-null}
//   POST /stop  {"id": N}                    -> {}
// Servers still running when COMMAND ends are stopped. Exits with COMMAND's
// status (128 + signal when a signal ended it).
#include <httplib.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/devserver.h"

extern char** environ;

namespace {

using nlohmann::json;
using vx::testing::ChildProcess;

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(10);

class Servers {
 public:
  explicit Servers(std::string program) : program_(std::move(program)) {}
  ~Servers() { stop_all(); }

  json start(const json& request) {
    std::vector<std::string> argv = {program_};
    for (const auto& arg : request.at("args")) {
      argv.push_back(arg.get<std::string>());
    }
    ChildProcess child = vx::testing::spawn_child(argv, request.at("log").get<std::string>());
    const auto line = vx::testing::read_first_line(child.stdout_fd, kStartTimeout);
    ::close(child.stdout_fd);
    child.stdout_fd = -1;
    std::lock_guard lock(mutex_);
    const std::int64_t id = next_id_++;
    children_.emplace(id, child);
    return {{"id", id}, {"line", line ? json(*line) : json(nullptr)}};
  }

  void stop(std::int64_t id) {
    ChildProcess child;
    {
      std::lock_guard lock(mutex_);
      const auto found = children_.find(id);
      if (found == children_.end()) {
        return;
      }
      child = found->second;
      children_.erase(found);
    }
    vx::testing::stop_child(child, kStopGrace);
  }

  void stop_all() {
    std::map<std::int64_t, ChildProcess> children;
    {
      std::lock_guard lock(mutex_);
      children.swap(children_);
    }
    for (auto& [id, child] : children) {
      vx::testing::stop_child(child, kStopGrace);
    }
  }

 private:
  std::string program_;
  std::mutex mutex_;
  std::map<std::int64_t, ChildProcess> children_;
  std::int64_t next_id_ = 1;
};

void serve_json(httplib::Server& server, const char* path,
                std::function<json(const json&)> handler) {
  server.Post(path, [handler](const httplib::Request& request, httplib::Response& response) {
    try {
      response.set_content(handler(json::parse(request.body)).dump(), "application/json");
    } catch (const std::exception& e) {
      response.status = 500;
      response.set_content(e.what(), "text/plain");
    }
  });
}

int run_command(char** argv) {
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
  if (rc != 0) {
    std::fprintf(stderr, "vx-devserver-host: cannot start %s: %s\n", argv[0], std::strerror(rc));
    return 127;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return 127;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: vx-devserver-host DEVSERVER -- COMMAND [ARGUMENTS...]\n");
    return 2;
  }
  Servers servers(argv[1]);
  httplib::Server control;
  serve_json(control, "/start", [&](const json& request) { return servers.start(request); });
  serve_json(control, "/stop", [&](const json& request) {
    servers.stop(request.at("id").get<std::int64_t>());
    return json::object();
  });
  const int port = control.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::fprintf(stderr, "vx-devserver-host: cannot listen on 127.0.0.1\n");
    return 2;
  }
  std::thread serving([&] { control.listen_after_bind(); });
  ::setenv("VX_DEVSERVER_HOST", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  const int status = run_command(argv + 3);
  control.stop();
  serving.join();
  servers.stop_all();
  return status;
}
