// A cpp-httplib server on 127.0.0.1 with an ephemeral port, running on its
// own thread for the length of one test.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace vx::testing {

class LocalServer {
 public:
  LocalServer();
  ~LocalServer();

  httplib::Server& routes() { return server_; }
  // Starts listening; call after the routes are added.
  void start();
  std::string url(const std::string& path) const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vx::testing
