// HttpClient against a local cpp-httplib server: what goes on the wire,
// failures below the status level, and cancellation.
#include "http/http_client.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

#include "local_server.h"
#include "runtime/block_on.h"
#include "runtime/cancellation_token.h"
#include "runtime/first_of.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Runtime::start();
    ASSERT_TRUE(started.ok());
    runtime_.emplace(std::move(started).value());
  }
  RuntimeHandle rt() const { return runtime_->handle(); }

  HttpClient client(HttpClientOptions options = {}) {
    if (options.user_agent.empty()) {
      options.user_agent = "Test-Agent/1.0";
    }
    auto made = HttpClient::create(rt(), options);
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
  }

  // Sends and reads the body whole: status and body, or the error text.
  struct Outcome {
    int status = 0;
    std::string body;
    std::optional<HttpError> error;
  };
  Outcome exchange(const HttpClient& http, HttpRequest request) {
    auto outcome = block_on(rt(), [](HttpClient c, HttpRequest r) -> Task<Outcome> {
      auto response = co_await c.send(std::move(r));
      if (!response) {
        co_return Outcome{0, "", response.error()};
      }
      auto body = co_await response->bytes();
      if (!body) {
        co_return Outcome{response->status(), "", body.error()};
      }
      co_return Outcome{response->status(), *body, std::nullopt};
    }(http, std::move(request)));
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(Outcome{});
  }

  testing::LocalServer server_;
  std::optional<Runtime> runtime_;
};

TEST_F(HttpClientTest, SendsMethodQueryAndHeadersAsGiven) {
  std::mutex mutex;
  httplib::Request seen;
  server_.routes().Get("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    seen = req;
    res.set_content("ok", "text/plain");
  });
  server_.start();
  auto http = client();
  auto outcome = exchange(http, HttpRequest(HttpMethod::Get, server_.url("/echo"))
                                    .query("cursor", "1970-01-01T00:00:00Z")
                                    .query("q", "a b&c")
                                    .header("X-Trace", "42"));
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.body, "ok");
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.target, "/echo?cursor=1970-01-01T00%3A00%3A00Z&q=a+b%26c");
  EXPECT_EQ(seen.get_header_value("User-Agent"), "Test-Agent/1.0");
  EXPECT_EQ(seen.get_header_value("X-Trace"), "42");
}

// cpp-httplib drops headers with empty values when it parses a request, so
// this one looks at the raw bytes.
TEST_F(HttpClientTest, AnEmptyHeaderValueIsSentNotLeftOut) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  std::string raw;
  std::thread peer([&] {
    asio::ip::tcp::socket socket(io);
    acceptor.accept(socket);
    asio::error_code ec;
    asio::read_until(socket, asio::dynamic_buffer(raw), "\r\n\r\n", ec);
    const std::string answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(answer), ec);
  });
  auto http = client();
  auto outcome =
      exchange(http, HttpRequest(HttpMethod::Get, "http://127.0.0.1:" + std::to_string(port) + "/x")
                         .header("Authorization", ""));
  peer.join();
  EXPECT_EQ(outcome.status, 204);
  EXPECT_NE(raw.find("\r\nAuthorization:\r\n"), std::string::npos) << raw;
}

TEST_F(HttpClientTest, JsonBodiesCarryTheirContentType) {
  std::string content_type;
  std::string body;
  server_.routes().Post("/json", [&](const httplib::Request& req, httplib::Response& res) {
    content_type = req.get_header_value("Content-Type");
    body = req.body;
    res.status = 201;
  });
  server_.routes().Delete(
      "/thing/x", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server_.start();
  auto http = client();
  auto posted = exchange(
      http, HttpRequest(HttpMethod::Post, server_.url("/json")).json(R"({"file_id":"abc"})"));
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(content_type, "application/json");
  EXPECT_EQ(body, R"({"file_id":"abc"})");
  EXPECT_EQ(exchange(http, HttpRequest(HttpMethod::Delete, server_.url("/thing/x"))).status, 204);
}

// Records the largest single read the upload makes from its stream.
class ReadSizeRecorder : public std::stringbuf {
 public:
  explicit ReadSizeRecorder(std::string data, std::streamsize* largest)
      : std::stringbuf(std::move(data)), largest_(largest) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    *largest_ = std::max(*largest_, n);
    return std::stringbuf::xsgetn(s, n);
  }

 private:
  std::streamsize* largest_;
};

struct RecordedStream : std::istream {
  RecordedStream(std::string data, std::streamsize* largest)
      : std::istream(nullptr), buffer(std::move(data), largest) {
    rdbuf(&buffer);
  }
  ReadSizeRecorder buffer;
};

TEST_F(HttpClientTest, StreamedUploadsSendTheDeclaredLengthInSmallReads) {
  std::string received;
  std::string length;
  server_.routes().Put("/upload", [&](const httplib::Request& req, httplib::Response& res) {
    received = req.body;
    length = req.get_header_value("Content-Length");
    res.status = 200;
  });
  server_.start();
  std::string data(100'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i * 7);
  }
  std::streamsize largest = 0;
  auto http = client();
  auto outcome = exchange(
      http, HttpRequest(HttpMethod::Put, server_.url("/upload"))
                .header("Content-Type", "application/octet-stream")
                .stream_body(std::make_unique<RecordedStream>(data, &largest), data.size()));
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(length, "100000");
  EXPECT_EQ(received, data);
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, 4096);
}

TEST_F(HttpClientTest, AStreamShorterThanItsDeclaredLengthFailsTheRequest) {
  server_.routes().Put("/upload",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  server_.start();
  auto http = client();
  auto outcome = exchange(
      http, HttpRequest(HttpMethod::Put, server_.url("/upload"))
                .stream_body(std::make_unique<std::istringstream>(std::string(10, 'x')), 50));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_NE(outcome.error->display().find("ended after 10 of 50 bytes"), std::string::npos)
      << outcome.error->display();
}

TEST_F(HttpClientTest, FailuresBelowTheStatusLevelAreErrorsWithoutSecrets) {
  server_.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  server_.start();
  HttpClientOptions short_limit;
  short_limit.total_timeout = 200ms;
  auto fast = client(short_limit);
  auto timed_out = exchange(fast, HttpRequest(HttpMethod::Get, server_.url("/slow?sig=SECRET")));
  ASSERT_TRUE(timed_out.error.has_value());
  EXPECT_EQ(timed_out.error->kind(), HttpError::Kind::Timeout);
  EXPECT_EQ(timed_out.error->display().find("SECRET"), std::string::npos);
  EXPECT_NE(timed_out.error->display().find(server_.url("/slow")), std::string::npos);

  auto http = client();
  // Port 9 (discard) is closed on the loopback interface of a test machine.
  auto refused = exchange(http, HttpRequest(HttpMethod::Get, "http://127.0.0.1:9/x?token=SECRET"));
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->kind(), HttpError::Kind::Connect);
  EXPECT_EQ(refused.error->display().find("SECRET"), std::string::npos);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsUrlsAndSendableHeadersAreAccepted) {
  server_.start();
  auto http = client();
  auto file = exchange(http, HttpRequest(HttpMethod::Get, "file:///etc/passwd"));
  ASSERT_TRUE(file.error.has_value());
  EXPECT_EQ(file.error->kind(), HttpError::Kind::Setup);
  auto injected = exchange(http, HttpRequest(HttpMethod::Get, server_.url("/"))
                                     .header("Authorization", "Bearer a\r\nX-Evil: 1"));
  ASSERT_TRUE(injected.error.has_value());
  EXPECT_EQ(injected.error->kind(), HttpError::Kind::Setup);
}

TEST_F(HttpClientTest, RedirectsAreReturnedNotFollowed) {
  server_.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/elsewhere");
  });
  server_.start();
  auto http = client();
  auto outcome = exchange(http, HttpRequest(HttpMethod::Get, server_.url("/moved")));
  EXPECT_EQ(outcome.status, 302);
}

// A body that trickles out until the client goes away; `gone` is set once a
// write fails.
struct Trickle {
  std::atomic<bool> started{false};
  std::atomic<bool> gone{false};
  std::promise<void> release;
  std::shared_future<void> released{release.get_future().share()};
};

void add_trickle_route(httplib::Server& server, Trickle& trickle, bool hold_headers) {
  server.Get("/trickle", [&trickle, hold_headers](const httplib::Request&, httplib::Response& res) {
    trickle.started = true;
    if (hold_headers) {
      trickle.released.wait();
    }
    res.set_chunked_content_provider("application/octet-stream",
                                     [&trickle](std::size_t, httplib::DataSink& sink) {
                                       const std::string piece(1024, 'z');
                                       for (int i = 0; i < 2000; ++i) {
                                         if (!sink.write(piece.data(), piece.size())) {
                                           trickle.gone = true;
                                           return false;
                                         }
                                         std::this_thread::sleep_for(5ms);
                                       }
                                       sink.done();
                                       return true;
                                     });
  });
}

void wait_for(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag; ++i) {
    std::this_thread::sleep_for(5ms);
  }
}

TEST_F(HttpClientTest, DroppingAResponseMidBodyEndsTheTransfer) {
  Trickle trickle;
  add_trickle_route(server_.routes(), trickle, false);
  server_.start();
  HttpClientOptions long_limit;
  long_limit.total_timeout = 60s;
  auto http = client(long_limit);
  auto first = block_on(rt(), [](HttpClient c, std::string url) -> Task<std::size_t> {
    auto response = co_await c.send(HttpRequest(HttpMethod::Get, url));
    if (!response) {
      co_return 0;
    }
    auto chunk = co_await response->next_chunk();
    co_return chunk && chunk->has_value() ? (*chunk)->size() : 0;
  }(http, server_.url("/trickle")));
  EXPECT_GT(first.value_or(0), 0u);
  wait_for(trickle.gone);
  EXPECT_TRUE(trickle.gone);
}

TEST_F(HttpClientTest, CancellingTheAwaitingTaskRemovesTheTransfer) {
  Trickle trickle;
  add_trickle_route(server_.routes(), trickle, true);
  server_.start();
  HttpClientOptions long_limit;
  long_limit.total_timeout = 60s;
  auto http = client(long_limit);
  CancellationToken token(rt());
  std::thread canceller([&] {
    wait_for(trickle.started);
    token.cancel();
  });
  auto winner =
      block_on(rt(), [](HttpClient c, std::string url, CancellationToken t) -> Task<std::size_t> {
        auto result = co_await first_of(t.wait(), c.send(HttpRequest(HttpMethod::Get, url)));
        co_return result.index();
      }(http, server_.url("/trickle"), token));
  canceller.join();
  EXPECT_EQ(winner, std::optional<std::size_t>(0));
  trickle.release.set_value();
  wait_for(trickle.gone);
  EXPECT_TRUE(trickle.gone);
}

}  // namespace
}  // namespace vx
