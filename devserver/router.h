// Registers routes on the HTTP server. Every request passes one wrapper that
// applies fault rules, reads or drains the body, keeps admin calls to
// loopback, turns unexpected failures into 500 and logs one line.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "faults.h"
#include "reply.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace vx::devserver {

using BodySink = std::function<bool(const char* data, std::size_t size)>;

struct Call {
  const httplib::Request& request;
  // JSON and form routes: the whole body (at most kMaxSmallBody bytes).
  std::string body;
  // Streaming routes: feeds the body to `sink` chunk by chunk until the sink
  // answers false; true iff the whole body arrived. Call at most once.
  std::function<bool(const BodySink& sink)> read_body;

  // The n-th capture of the route pattern.
  std::string match(std::size_t n) const;
  // The query parameter, or "" when absent.
  std::string query(const char* name) const;
  std::string header(const char* name) const;
};

using Route = std::function<Reply(Call& call)>;

inline constexpr std::size_t kMaxSmallBody = 1024 * 1024;

class Router {
 public:
  Router(httplib::Server& server, FaultTable& faults, std::ostream& log)
      : server_(server), faults_(faults), log_(log) {}

  void get(const std::string& pattern, Route route);
  void del(const std::string& pattern, Route route);
  void post(const std::string& pattern, Route route);
  void put_streamed(const std::string& pattern, Route route);
  // Answers 404 with an error body for everything not registered so far.
  void finish();

 private:
  enum class Body { Small, Streamed };
  void serve(const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader* reader, Body mode, const Route& route);
  void log_line(const httplib::Request& request, const std::string& status, std::int64_t bytes,
                std::int64_t millis, const std::string& note);

  httplib::Server& server_;
  FaultTable& faults_;
  std::ostream& log_;
  std::mutex log_mutex_;
};

}  // namespace vx::devserver
