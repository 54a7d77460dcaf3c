// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for the HTTP
// client's tests on Linux and under Wine alike (Asio only). Each connection
// has a thread of its own; handlers run there and may block.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vx::testing {

struct LocalRequest {
  std::string method;
  std::string target;  // as sent: the path and the query
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive); nothing when absent.
  std::optional<std::string> header(std::string_view name) const;
};

// Writes a body in chunked encoding. write() is false once the client is
// gone.
class BodyWriter {
 public:
  explicit BodyWriter(asio::ip::tcp::socket& socket) : socket_(socket) {}
  bool write(std::string_view bytes);

 private:
  asio::ip::tcp::socket& socket_;
};

struct LocalResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is sent in chunked encoding by this instead.
  std::function<void(BodyWriter&)> stream;

  void set_content(std::string content, std::string content_type);
  void set_redirect(std::string location);
};

using LocalHandler = std::function<void(const LocalRequest&, LocalResponse&)>;

class LocalServer {
 public:
  LocalServer();
  // Ends every connection and waits for the handlers still running.
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Answers `method` requests for `path` (the target without its query);
  // others get 404. Add routes before start().
  void route(std::string method, std::string path, LocalHandler handler);
  // Starts listening.
  void start();
  std::string url(const std::string& path) const;

 private:
  // Reads wait in the connection's own io_context, so that stopping can
  // close the socket on the connection's thread: under Wine a shutdown from
  // another thread does not end a blocking read.
  struct Connection {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    std::thread thread;
  };
  void accept_loop();
  void serve(Connection& connection);
  // Runs the read that `start` begins (given its completion handler) to its
  // end; false once the connection is over.
  template <class Start>
  static bool read(Connection& connection, Start start);
  void answer(asio::ip::tcp::socket& socket, const LocalRequest& request);

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::map<std::pair<std::string, std::string>, LocalHandler> routes_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::thread accept_thread_;
};

}  // namespace vx::testing
