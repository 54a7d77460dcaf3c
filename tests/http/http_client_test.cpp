// HttpClient against a local server: what goes on the wire, failures below
// the status level, time limits, and cancellation.
#include "http/http_client.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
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
#include "support/runtime_fixture.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

// What an exchange came to: status and body, or the error.
struct Outcome {
  // Stays 0 when no response head arrived. If only the body failed, the status is kept beside the
  // error.
  int status = 0;
  std::string body;
  std::optional<HttpError> error;
};

// Sends `request` and reads the body whole, after a break of `pause`.
Task<Outcome> fetch(HttpClient http, HttpRequest request, std::chrono::milliseconds pause = 0ms) {
  auto response = co_await http.send(std::move(request));
  if (!response) {
    // Failed before there was a response, so there is no status to report.
    co_return Outcome{0, "", response.error()};
  }
  // The head has arrived but nothing has asked for the body yet, so the pause plays a reader that
  // holds the transfer back. The timer suspends this coroutine without blocking the runtime's
  // thread.
  if (pause.count() > 0) {
    asio::steady_timer timer(co_await asio::this_coro::executor, pause);
    co_await timer.async_wait(asio::use_awaitable);
  }
  auto body = co_await response->bytes();
  if (!body) {
    // Bytes that arrived before the failure are not reported; the body stays empty.
    co_return Outcome{response->status(), "", body.error()};
  }
  co_return Outcome{response->status(), *body, std::nullopt};
}

// A body that trickles out until the client goes away; `gone` is set once a
// write fails.
struct Trickle {
  // All 2000 pieces take at least 10 seconds, far longer than the short time limits used against
  // this route.
  int pieces = 2000;  // of 1 KiB, 5 ms apart
  // The flags are atomic because the server's handler sets them while the test thread polls them.
  std::atomic<bool> started{false};
  std::atomic<bool> gone{false};
  std::promise<void> release;
  // Must be declared after `release`, whose future it takes over. Once the promise is set, later
  // waits return at once.
  std::shared_future<void> released{release.get_future().share()};
};

class HttpClientTest : public testing::RuntimeTest {
 protected:
  HttpClient client(HttpClientOptions options = {}) {
    // Gives requests a known agent name unless the test chose its own.
    if (options.user_agent.empty()) {
      options.user_agent = "Test-Agent/1.0";
    }
    auto made = HttpClient::create(rt(), options);
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
  }

  // Runs one request to its end on the fixture's runtime, blocking the test thread. Failures of
  // the request are part of the Outcome; the expectation here only fails when block_on yields no
  // value at all.
  Outcome exchange(const HttpClient& http, HttpRequest request) {
    auto outcome = block_on(rt(), fetch(http, std::move(request)));
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(Outcome{});
  }

  // GET /trickle: the body of trickle_, after trickle_.released if
  // `hold_headers`.
  void add_trickle_route(bool hold_headers) {
    // The handler captures the fixture, so the flags it sets are the ones the test reads.
    // `started` is set before the optional hold, which lets a test know that the request has
    // arrived while its head is still kept back.
    server_.route("GET", "/trickle",
                  [this, hold_headers](const testing::LocalRequest&, testing::LocalResponse& res) {
                    trickle_.started = true;
                    if (hold_headers) {
                      trickle_.released.wait();
                    }
                    res.headers.emplace_back("Content-Type", "application/octet-stream");
                    res.stream = [this](testing::BodyWriter& sink) {
                      const std::string piece(1024, 'z');
                      for (int i = 0; i < trickle_.pieces; ++i) {
                        // A failed write is how the server learns that the client closed the
                        // connection. `gone` stays false when every piece was taken.
                        if (!sink.write(piece)) {
                          trickle_.gone = true;
                          return;
                        }
                        std::this_thread::sleep_for(5ms);
                      }
                    };
                  });
  }

  Trickle trickle_;  // outlives the server, whose handlers use it
  testing::LocalServer server_;
};

TEST_F(HttpClientTest, SendsMethodQueryAndHeadersAsGiven) {
  std::mutex mutex;
  testing::LocalRequest seen;
  server_.route("GET", "/echo", [&](const testing::LocalRequest& req, testing::LocalResponse& res) {
    // The handler runs apart from the test thread, so both sides take the lock around `seen`.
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
  // Query values are form-encoded: a colon becomes %3A, a space becomes a plus sign, and the
  // ampersand inside a value becomes %26 so that it doesn't start a new parameter.
  EXPECT_EQ(seen.target, "/echo?cursor=1970-01-01T00%3A00%3A00Z&q=a+b%26c");
  EXPECT_EQ(seen.header("User-Agent"), "Test-Agent/1.0");
  EXPECT_EQ(seen.header("X-Trace"), "42");
}

TEST_F(HttpClientTest, AnEmptyHeaderValueIsSentNotLeftOut) {
  // Optional, so that a header that was left out (no value) differs from one sent empty (an empty
  // string).
  std::optional<std::string> authorization;
  server_.route("GET", "/x", [&](const testing::LocalRequest& req, testing::LocalResponse& res) {
    authorization = req.header("Authorization");
    res.status = 204;
  });
  server_.start();
  auto http = client();
  auto outcome =
      exchange(http, HttpRequest(HttpMethod::Get, server_.url("/x")).header("Authorization", ""));
  EXPECT_EQ(outcome.status, 204);
  EXPECT_EQ(authorization, std::optional<std::string>(""));
}

TEST_F(HttpClientTest, JsonBodiesCarryTheirContentType) {
  std::string content_type;
  std::string body;
  server_.route("POST", "/json",
                [&](const testing::LocalRequest& req, testing::LocalResponse& res) {
                  content_type = req.header("Content-Type").value_or("");
                  body = req.body;
                  res.status = 201;
                });
  server_.route(
      "DELETE", "/thing/x",
      [](const testing::LocalRequest&, testing::LocalResponse& res) { res.status = 204; });
  server_.start();
  auto http = client();
  auto posted = exchange(
      http, HttpRequest(HttpMethod::Post, server_.url("/json")).json(R"({"file_id":"abc"})"));
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(content_type, "application/json");
  EXPECT_EQ(body, R"({"file_id":"abc"})");
  // A request without a body, answered without one, must also complete.
  EXPECT_EQ(exchange(http, HttpRequest(HttpMethod::Delete, server_.url("/thing/x"))).status, 204);
}

// Records the largest single read the upload makes from its stream.
class ReadSizeRecorder : public std::stringbuf {
 public:
  // `largest` stays the caller's and must outlive this buffer. The request owns the stream, so the
  // figure has to be kept outside it to be read after the upload.
  explicit ReadSizeRecorder(std::string data, std::streamsize* largest)
      : std::stringbuf(std::move(data)), largest_(largest) {}

 protected:
  // istream::read ends up here. The size asked for is recorded, not the size delivered, because it
  // shows how large a buffer the upload fills at a time.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    *largest_ = std::max(*largest_, n);
    return std::stringbuf::xsgetn(s, n);
  }

 private:
  std::streamsize* largest_;
};

// A stream that owns its recording buffer, so handing over the one object hands over both.
struct RecordedStream : std::istream {
  RecordedStream(std::string data, std::streamsize* largest)
      : std::istream(nullptr), buffer(std::move(data), largest) {
    // The base class is built before `buffer`, so it starts with no buffer and gets it here.
    // Setting it also clears the bad state that a null buffer leaves behind; without this each
    // read would fail.
    rdbuf(&buffer);
  }
  ReadSizeRecorder buffer;
};

TEST_F(HttpClientTest, StreamedUploadsSendTheDeclaredLengthInSmallReads) {
  std::string received;
  std::string length;
  server_.route("PUT", "/upload",
                [&](const testing::LocalRequest& req, testing::LocalResponse& res) {
                  received = req.body;
                  length = req.header("Content-Length").value_or("");
                  res.status = 200;
                });
  server_.start();
  std::string data(100'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Stepping by 7 runs through all 256 byte values, zero and line breaks included, so a body
    // treated as text would not match.
    data[i] = static_cast<char>(i * 7);
  }
  std::streamsize largest = 0;
  auto http = client();
  auto outcome = exchange(
      http, HttpRequest(HttpMethod::Put, server_.url("/upload"))
                .header("Content-Type", "application/octet-stream")
                .stream_body(std::make_unique<RecordedStream>(data, &largest), data.size()));
  EXPECT_EQ(outcome.status, 200);
  // The length is sent as a header, taken from the declared size and not from the stream.
  EXPECT_EQ(length, "100000");
  EXPECT_EQ(received, data);
  // Above zero proves that the upload did read through the recorder, without which the upper bound
  // would mean nothing.
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, 4096);
}

TEST_F(HttpClientTest, AStreamShorterThanItsDeclaredLengthFailsTheRequest) {
  server_.route("PUT", "/upload", [](const testing::LocalRequest&, testing::LocalResponse& res) {
    res.status = 200;
  });
  server_.start();
  auto http = client();
  // The stream has 10 bytes where 50 were declared. The request can't be completed as announced,
  // so it must end in an error that names both numbers.
  auto outcome = exchange(
      http, HttpRequest(HttpMethod::Put, server_.url("/upload"))
                .stream_body(std::make_unique<std::istringstream>(std::string(10, 'x')), 50));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_NE(outcome.error->display().find("ended after 10 of 50 bytes"), std::string::npos)
      << outcome.error->display();
}

TEST_F(HttpClientTest, FailuresBelowTheStatusLevelAreErrorsWithoutSecrets) {
  server_.route("GET", "/slow", [](const testing::LocalRequest&, testing::LocalResponse& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  server_.start();
  HttpClientOptions short_limit;
  // Well under the handler's 1500 ms, so the limit expires while the client still waits for the
  // head.
  short_limit.total_timeout = 200ms;
  auto fast = client(short_limit);
  auto timed_out = exchange(fast, HttpRequest(HttpMethod::Get, server_.url("/slow?sig=SECRET")));
  ASSERT_TRUE(timed_out.error.has_value());
  EXPECT_EQ(timed_out.error->kind(), HttpError::Kind::Timeout);
  // The query may carry a signature, so the message must leave it out, yet still name the URL up
  // to the path.
  EXPECT_EQ(timed_out.error->display().find("SECRET"), std::string::npos);
  EXPECT_NE(timed_out.error->display().find(server_.url("/slow")), std::string::npos);

  auto http = client();
  // Port 9 (discard) is closed on the loopback interface of a test machine.
  auto refused = exchange(http, HttpRequest(HttpMethod::Get, "http://127.0.0.1:9/x?token=SECRET"));
  ASSERT_TRUE(refused.error.has_value());
  // A refused connection has its own kind, distinct from a timeout, and its message must drop the
  // query too.
  EXPECT_EQ(refused.error->kind(), HttpError::Kind::Connect);
  EXPECT_EQ(refused.error->display().find("SECRET"), std::string::npos);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsUrlsAndSendableHeadersAreAccepted) {
  server_.start();
  auto http = client();
  // Kind::Setup, not Connect: the scheme is turned down as a fault of the request itself.
  auto file = exchange(http, HttpRequest(HttpMethod::Get, "file:///etc/passwd"));
  ASSERT_TRUE(file.error.has_value());
  EXPECT_EQ(file.error->kind(), HttpError::Kind::Setup);
  // A CR LF inside a value would begin a header line of its own, so the request must be refused
  // and not sent with the value altered.
  auto injected = exchange(http, HttpRequest(HttpMethod::Get, server_.url("/"))
                                     .header("Authorization", "Bearer a\r\nX-Evil: 1"));
  ASSERT_TRUE(injected.error.has_value());
  EXPECT_EQ(injected.error->kind(), HttpError::Kind::Setup);
}

TEST_F(HttpClientTest, RedirectsAreReturnedNotFollowed) {
  server_.route("GET", "/moved", [](const testing::LocalRequest&, testing::LocalResponse& res) {
    res.set_redirect("/elsewhere");
  });
  server_.start();
  auto http = client();
  // There is no route for /elsewhere; the client has to hand back the 302 itself.
  auto outcome = exchange(http, HttpRequest(HttpMethod::Get, server_.url("/moved")));
  EXPECT_EQ(outcome.status, 302);
}

// Polls for at least 10 seconds before giving up, and returns either way, so a caller that depends
// on the flag must check it afterwards.
void wait_for(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag; ++i) {
    std::this_thread::sleep_for(5ms);
  }
}

TEST_F(HttpClientTest, DroppingAResponseMidBodyEndsTheTransfer) {
  add_trickle_route(false);
  server_.start();
  HttpClientOptions long_limit;
  // Long enough that the total limit can't be what ends the transfer.
  long_limit.total_timeout = 60s;
  auto http = client(long_limit);
  auto first = block_on(rt(), [](HttpClient c, std::string url) -> Task<std::size_t> {
    auto response = co_await c.send(HttpRequest(HttpMethod::Get, url));
    if (!response) {
      co_return 0;
    }
    auto chunk = co_await response->next_chunk();
    // The size of the first piece, or 0 if the read failed or the body had already ended. The
    // response is destroyed as the coroutine finishes, with most of the body unread.
    co_return chunk && chunk->has_value() ? (*chunk)->size() : 0;
  }(http, server_.url("/trickle")));
  EXPECT_GT(first.value_or(0), 0u);
  // `http` is still alive here, so the transfer ends because of the dropped response and not
  // because the client was destroyed. The server notices at a later write.
  wait_for(trickle_.gone);
  EXPECT_TRUE(trickle_.gone);
}

TEST_F(HttpClientTest, TheTotalLimitAlsoEndsTheReadingOfABody) {
  add_trickle_route(false);
  server_.start();
  HttpClientOptions short_limit;
  // The head comes at once and the body needs some 10 seconds, so the limit strikes during the
  // body. That is why the outcome has both status 200 and a Timeout.
  short_limit.total_timeout = 300ms;
  auto outcome =
      exchange(client(short_limit), HttpRequest(HttpMethod::Get, server_.url("/trickle")));
  EXPECT_EQ(outcome.status, 200);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->kind(), HttpError::Kind::Timeout);
  EXPECT_NE(outcome.error->display().find("error reading response body"), std::string::npos)
      << outcome.error->display();
}

// The low-speed rule in place of the total limit: a body that keeps moving
// fast enough arrives whole however long it takes, one that is too slow
// ends with a Timeout, and a body the reader holds back is never slow.
TEST_F(HttpClientTest, TheLowSpeedRuleEndsOnlyTransfersThatAreTooSlow) {
  trickle_.pieces = 300;  // about 200 KiB/s for 1.5 s
  add_trickle_route(false);
  const std::string big(4 * 1024 * 1024, 'b');
  server_.route("GET", "/big", [&](const testing::LocalRequest&, testing::LocalResponse& res) {
    res.set_content(big, "application/octet-stream");
  });
  server_.start();
  HttpClientOptions tiny_total;
  tiny_total.total_timeout = 100ms;  // replaced by the rule
  auto http = client(tiny_total);
  const auto get = [&](const std::string& path, LowSpeedLimit limit,
                       std::chrono::milliseconds pause) {
    auto outcome = block_on(
        rt(),
        fetch(http, HttpRequest(HttpMethod::Get, server_.url(path)).low_speed_limit(limit), pause));
    return outcome.value_or(Outcome{});
  };

  // A piece of 1 KiB every 5 ms is far above a floor of 1024, and the transfer outlasts both the
  // one-second window and the 100 ms total.
  auto steady = get("/trickle", {1024, 1s}, 0ms);
  // The streamed text is evaluated only when the expectation fails, so the empty optional is not
  // dereferenced on success.
  EXPECT_FALSE(steady.error.has_value()) << steady.error->display();
  EXPECT_EQ(steady.body.size(), 300u * 1024u);

  // The route sends about 200 KiB a second, far below this floor, and its 1.5 seconds outlast the
  // window, so the rule has time to act.
  auto too_slow = get("/trickle", {100'000'000, 1s}, 0ms);
  ASSERT_TRUE(too_slow.error.has_value());
  EXPECT_EQ(too_slow.error->kind(), HttpError::Kind::Timeout);

  // The pause outlasts the window with no byte moving: only the hold
  // keeps the rule from ending the transfer.
  auto held = get("/big", {1, 1s}, 2500ms);
  EXPECT_FALSE(held.error.has_value()) << held.error->display();
  // Nothing may be lost over the hold: all 4 MiB must arrive once reading resumes.
  EXPECT_TRUE(held.body == big);
}

// A peer that answers one request with `answer` and closes the connection.
class OneAnswerPeer {
 public:
  // Port 0 lets the system pick a free port, which url() reads back. The acceptor listens before
  // the thread starts, so a client may connect as soon as the constructor returns.
  explicit OneAnswerPeer(std::string answer)
      : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket);
      std::string request;
      asio::error_code ec;
      // The whole request head is read before the answer goes out. Errors of the read and the
      // write land in `ec`, since an exception leaving the thread would end the process.
      asio::read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n", ec);
      asio::write(socket, asio::buffer(answer), ec);
    });
  }
  // Waits for the one exchange to finish. The thread blocks in accept until a client connects, so
  // a test that makes no request would hang here.
  ~OneAnswerPeer() { thread_.join(); }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/x";
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  // Declared last: the thread uses the two members above, which must exist before it starts.
  std::thread thread_;
};

TEST_F(HttpClientTest, ABodyCutShortOfItsLengthIsAnError) {
  // Promises 100 bytes, sends 3 and closes. The status is already known by then, so the outcome
  // keeps 200 beside a Body error.
  OneAnswerPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  auto outcome = exchange(client(), HttpRequest(HttpMethod::Get, peer.url()));
  EXPECT_EQ(outcome.status, 200);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->kind(), HttpError::Kind::Body) << outcome.error->display();
}

TEST_F(HttpClientTest, CancellingTheAwaitingTaskRemovesTheTransfer) {
  // With the head held back, send() can't finish, which leaves cancellation as the way out of the
  // wait.
  add_trickle_route(true);
  server_.route("GET", "/quick", [](const testing::LocalRequest&, testing::LocalResponse& res) {
    res.set_content("quick", "text/plain");
  });
  server_.start();
  HttpClientOptions long_limit;
  long_limit.total_timeout = 60s;
  auto http = client(long_limit);
  CancellationToken token(rt());
  std::thread canceller([&] {
    // Waiting for the handler makes sure that the request is in flight when it is cancelled, not
    // still about to be sent.
    wait_for(trickle_.started);
    token.cancel();
  });
  auto winner =
      block_on(rt(), [](HttpClient c, std::string url, CancellationToken t) -> Task<std::size_t> {
        // Index 0 is the token's wait and 1 the request, so a result of 0 means that cancellation
        // won.
        auto result = co_await first_of(t.wait(), c.send(HttpRequest(HttpMethod::Get, url)));
        co_return result.index();
      }(http, server_.url("/trickle"), token));
  // The thread refers to locals of this test, so it must end before they do.
  canceller.join();
  EXPECT_EQ(winner, std::optional<std::size_t>(0));
  // The cancelled request is still waiting for its head: the client serves
  // the next one all the same.
  EXPECT_EQ(exchange(http, HttpRequest(HttpMethod::Get, server_.url("/quick"))).body, "quick");
  // Lets the held handler go on to its body. Its writes then fail because the client has dropped
  // the connection, which sets `gone`; until the release it would stay blocked and could not
  // notice.
  trickle_.release.set_value();
  wait_for(trickle_.gone);
  EXPECT_TRUE(trickle_.gone);
}

}  // namespace
}  // namespace vx
