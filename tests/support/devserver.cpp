// Lifecycle of the devserver process: data dir, launch, first stdout line, stop.
#include "support/devserver.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/child_process.h"

namespace vx::testing {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(10);

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vx-devserver-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw DevServerError("cannot create a temporary data dir");
  }
  return pattern;
}

std::vector<std::string> command_line(const DevServerOptions& o, const std::filesystem::path& dir,
                                      int port) {
  std::vector<std::string> argv = {
      VX_DEVSERVER_PATH,
      "--data-dir",
      dir.string(),
      "--listen",
      "127.0.0.1:" + std::to_string(port),
      "--access-ttl",
      std::to_string(o.access_ttl_secs),
      "--refresh-ttl",
      std::to_string(o.refresh_ttl_secs),
      "--device-interval",
      std::to_string(o.device_interval_secs),
      "--device-expires-in",
      std::to_string(o.device_expires_in_secs),
      "--url-ttl",
      std::to_string(o.url_ttl_secs),
      "--exit-on-stdin-eof",
  };
  if (o.auto_approve)
    argv.emplace_back("--auto-approve");
  argv.insert(argv.end(), o.extra_args.begin(), o.extra_args.end());
  return argv;
}

// The port of "listening on http://127.0.0.1:PORT".
std::optional<int> bound_port(const std::string& line) {
  const std::string prefix = "listening on http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0)
    return std::nullopt;
  const std::string digits = line.substr(prefix.size());
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int port = std::stoi(digits);
  if (port <= 0 || port > 65535)
    return std::nullopt;
  return port;
}

}  // namespace

DevServer::DevServer(DevServerOptions options) : options_(std::move(options)) {
  if (options_.data_dir) {
    data_dir_ = *options_.data_dir;
    std::filesystem::create_directories(data_dir_);
  } else {
    data_dir_ = make_temp_dir();
    owns_data_dir_ = true;
  }
}

std::unique_ptr<DevServer> DevServer::start(DevServerOptions options) {
  std::unique_ptr<DevServer> server(new DevServer(std::move(options)));
  server->launch(0);
  return server;
}

DevServer::~DevServer() {
  stop();
  if (owns_data_dir_ && std::getenv("VX_DEVSERVER_KEEP_DATA") == nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(data_dir_, ignored);
  }
}

void DevServer::launch(int port) {
  ChildProcess child = spawn_child(command_line(options_, data_dir_, port), log_path());
  const auto line = read_first_line(child.stdout_fd, kStartTimeout);
  const auto bound = line ? bound_port(*line) : std::nullopt;
  if (!bound) {
    stop_child(child, kStopGrace);
    throw DevServerError("vellumox-devserver did not start (see " + log_path().string() +
                         "): " + line.value_or("no output"));
  }
  ::close(child.stdout_fd);
  pid_ = child.pid;
  stdin_fd_ = child.stdin_fd;
  port_ = *bound;
  origin_ = "http://127.0.0.1:" + std::to_string(port_);
}

void DevServer::stop() {
  ChildProcess child{pid_, stdin_fd_, -1};
  stop_child(child, kStopGrace);
  pid_ = -1;
  stdin_fd_ = -1;
}

void DevServer::restart() {
  stop();
  launch(port_);
}

bool DevServer::running() const {
  return pid_ > 0;
}

}  // namespace vx::testing
