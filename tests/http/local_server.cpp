/*
 * Answers HTTP requests from a table of handlers. The accepting thread gives each connection a new
 * thread, which loops in serve(): read a head, read the body, call answer(), until a read fails or
 * the client asks to close. Routes are looked up without a lock, so the table must be complete
 * before start(), while the connection list is shared with the destructor under mutex_. Stopping
 * has a fixed order: the accepting thread ends first, then each connection is closed through its
 * own io_context and joined.
 */
#include "local_server.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <cctype>
#include <stdexcept>

namespace vx::testing {
namespace {

using asio::ip::tcp;

// The casts matter, because std::tolower is undefined for a negative char.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Parses the head of a request; false when it is malformed.
bool parse_head(std::string_view head, LocalRequest& request) {
  auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  // Without a first space, npos + 1 wraps to 0 and this search fails as well, so the test below
  // covers both.
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return false;
  }
  request.method = std::string(request_line.substr(0, first_space));
  request.target =
      std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  request.path = request.target.substr(0, request.target.find('?'));
  // The head passed in ends with the CRLF of its last line, so the loop stops once nothing follows
  // a line end; a request line alone yields no headers.
  while (line_end != std::string_view::npos && line_end + 2 < head.size()) {
    const auto start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                   std::string(trim(line.substr(colon + 1))));
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> LocalRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

// The bytes must not be empty, since a chunk of size zero marks the end of the body. A write of 26
// bytes goes out as "1a", CRLF, the bytes, CRLF.
bool BodyWriter::write(std::string_view bytes) {
  char size[20];
  std::snprintf(size, sizeof(size), "%zx\r\n", bytes.size());
  std::string chunk = size;
  chunk.append(bytes);
  chunk += "\r\n";
  asio::error_code error;
  asio::write(socket_, asio::buffer(chunk), error);
  return !error;
}

// Replaces the body but appends the header, so a second call would send two Content-Type lines.
void LocalResponse::set_content(std::string content, std::string content_type) {
  body = std::move(content);
  headers.emplace_back("Content-Type", std::move(content_type));
}

void LocalResponse::set_redirect(std::string location) {
  status = 302;
  headers.emplace_back("Location", std::move(location));
}

LocalServer::LocalServer() : acceptor_(io_) {}

void LocalServer::route(std::string method, std::string path, LocalHandler handler) {
  routes_[{std::move(method), std::move(path)}] = std::move(handler);
}

void LocalServer::start() {
  // Port 0 lets the system pick a free port; the number is known only after bind().
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  if (port_ <= 0) {
    throw std::runtime_error("cannot bind a local port");
  }
  accept_thread_ = std::thread([this] { accept_loop(); });
}

LocalServer::~LocalServer() {
  // Set before the connection that wakes the accept, because accept_loop() tests it as soon as
  // accept returns.
  stopping_ = true;
  if (accept_thread_.joinable()) {
    // A connection of our own ends the blocking accept.
    asio::error_code ignored;
    tcp::socket wake(io_);
    wake.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)},
                 ignored);
    accept_thread_.join();
  }
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) {
    // A waiting read sits in io.run(), which executes this close and ends the read with an error,
    // so serve() returns. While a handler is busy the close stays queued until the next read runs
    // the io_context, and the join waits that long.
    asio::post(connection->io, [c = connection.get()] {
      asio::error_code ignored;
      c->socket.close(ignored);
    });
    connection->thread.join();
  }
}

std::string LocalServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalServer::accept_loop() {
  for (;;) {
    auto connection = std::make_unique<Connection>();
    asio::error_code error;
    acceptor_.accept(connection->socket, error);
    // Tested before the error, as the waking connection is accepted successfully and must not be
    // served.
    if (stopping_) {
      return;
    }
    if (error) {
      continue;
    }
    std::lock_guard lock(mutex_);
    // The raw pointer stays valid: moving the unique_ptr leaves the Connection in place, and it is
    // freed only after its thread is joined.
    connection->thread = std::thread([this, c = connection.get()] { serve(*c); });
    connections_.push_back(std::move(connection));
  }
}

template <class Start>
bool LocalServer::read(Connection& connection, Start start) {
  asio::error_code error;
  start([&error](const asio::error_code& e, std::size_t) { error = e; });
  // run() leaves the io_context stopped when its work is done; without restart() the next read
  // would return before completing.
  connection.io.restart();
  connection.io.run();
  return !error;
}

void LocalServer::serve(Connection& connection) {
  auto& socket = connection.socket;
  std::string buffer;
  for (;;) {
    std::size_t head_size = 0;
    if (!read(connection, [&](auto done) {
          // This may read past the blank line; the surplus stays in the buffer as the start of the
          // body or of the next request.
          asio::async_read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                 [&, done](const asio::error_code& e, std::size_t n) {
                                   head_size = n;
                                   done(e, n);
                                 });
        })) {
      return;
    }
    LocalRequest request;
    if (!parse_head(std::string_view(buffer).substr(0, head_size - 2), request)) {
      return;
    }
    buffer.erase(0, head_size);
    const std::size_t length = std::stoul(request.header("Content-Length").value_or("0"));
    // With a Content-Length of 10 and 4 bytes already buffered, exactly 6 more are read.
    if (buffer.size() < length && !read(connection, [&](auto done) {
          asio::async_read(socket, asio::dynamic_buffer(buffer),
                           asio::transfer_exactly(length - buffer.size()), done);
        })) {
      return;
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    answer(socket, request);
    if (same_name(request.header("Connection").value_or(""), "close")) {
      asio::error_code ignored;
      // The socket object lives on in connections_ after this thread returns, so the shutdown is
      // what tells the client that the connection is over.
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      return;
    }
  }
}

void LocalServer::answer(tcp::socket& socket, const LocalRequest& request) {
  LocalResponse response;
  const auto found = routes_.find({request.method, request.path});
  if (found == routes_.end()) {
    response.status = 404;
  } else {
    found->second(request, response);
  }
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
  }
  // A streamed body has no length known in advance, so chunks delimit it; 204 and 304 responses
  // carry no body in HTTP and get no length.
  if (response.stream) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (response.status != 204 && response.status != 304) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += "\r\n";
  asio::error_code error;
  if (response.stream) {
    asio::write(socket, asio::buffer(head), error);
    BodyWriter writer(socket);
    response.stream(writer);
    asio::write(socket, asio::buffer(std::string_view("0\r\n\r\n")), error);
    return;
  }
  head += response.body;
  asio::write(socket, asio::buffer(head), error);
}

}  // namespace vx::testing
