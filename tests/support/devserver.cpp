// Lifecycle of the devserver process: data dir, launch, first stdout line, stop.
#include "support/devserver.h"

#include <cstdlib>
#include <random>

#include "support/devserver_process.h"

namespace vx::testing {
namespace {

std::filesystem::path make_temp_dir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vx-devserver-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // Creating the directory is also the test for a free name: an existing one yields false, and
    // the loop tries another number.
    if (std::filesystem::create_directory(dir, error)) {
      return dir;
    }
  }
  throw DevServerError("cannot create a temporary data dir");
}

// The arguments after the program's name.
std::vector<std::string> command_line(const DevServerOptions& o, const std::filesystem::path& dir,
                                      int port) {
  std::vector<std::string> argv = {
      "--data-dir",
      server_side_path(dir),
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
  // At most five digits reach stoi, which therefore cannot overflow. "70000" passes here and fails
  // the range check below, as does "0".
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
  // A directory given by the caller leaves owns_data_dir_ false, so the destructor will not remove
  // it.
  if (options_.data_dir) {
    data_dir_ = *options_.data_dir;
    std::filesystem::create_directories(data_dir_);
  } else {
    data_dir_ = make_temp_dir();
    owns_data_dir_ = true;
  }
}

std::unique_ptr<DevServer> DevServer::start(DevServerOptions options) {
  // The constructor is private, which rules out make_unique. If launch() throws, the unique_ptr
  // destroys the server, and a temporary directory is cleaned up as usual.
  std::unique_ptr<DevServer> server(new DevServer(std::move(options)));
  server->launch(0);
  return server;
}

DevServer::~DevServer() {
  // The process must be gone before its directory is removed, or it could still write there.
  stop();
  if (owns_data_dir_ && std::getenv("VX_DEVSERVER_KEEP_DATA") == nullptr) {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(data_dir_, ignored);
  }
}

void DevServer::launch(int port) {
  LaunchedServer launched = launch_devserver(command_line(options_, data_dir_, port), log_path());
  const auto& line = launched.first_line;
  // No line at all and a line without a valid port are treated alike, as a failed start.
  const auto bound = line ? bound_port(*line) : std::nullopt;
  if (!bound) {
    // Ends the process before the error is reported, so that a failed start leaves none running.
    launched.process.reset();
    throw DevServerError("vellumox-devserver did not start (see " + log_path().string() +
                         "): " + line.value_or("no output"));
  }
  // The members change only on success. After a failed restart, running() is false while port_ and
  // origin_ keep their old values, so restart() can be tried again.
  process_ = std::move(launched.process);
  // A first start asks for port 0, so the real number is known only from the server's line.
  port_ = *bound;
  origin_ = "http://127.0.0.1:" + std::to_string(port_);
}

void DevServer::stop() {
  process_.reset();
}

void DevServer::restart() {
  // The old process has to release the port and the data dir before the new one takes them over.
  stop();
  launch(port_);
}

bool DevServer::running() const {
  return process_ != nullptr;
}

}  // namespace vx::testing
