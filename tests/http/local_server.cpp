#include "local_server.h"

#include <stdexcept>

namespace vx::testing {

LocalServer::LocalServer() = default;

void LocalServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("cannot bind a local port");
  }
  // Connections made before the accept loop runs wait in the listen backlog.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LocalServer::~LocalServer() {
  server_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::string LocalServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace vx::testing
