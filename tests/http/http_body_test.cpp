// Reading response bodies: whole, as text, chunk by chunk.
#include <gtest/gtest.h>

#include "http/http_client.h"
#include "local_server.h"
#include "runtime/block_on.h"
#include "support/runtime_fixture.h"

namespace vx {
namespace {

// Each test adds its routes first, then starts the server, then makes its requests on the
// fixture's runtime.
class HttpBodyTest : public testing::RuntimeTest {
 protected:
  HttpClient client() {
    auto made = HttpClient::create(runtime_->handle(), {});
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
  }

  // Blocks until the body of `path` is read. A failure comes back as a marker text, so the
  // caller's comparison fails and shows which step went wrong.
  std::string text_of(const std::string& path) {
    auto text =
        block_on(runtime_->handle(), [](HttpClient c, std::string url) -> Task<std::string> {
          auto response = co_await c.send(HttpRequest(HttpMethod::Get, url));
          if (!response) {
            co_return "<send failed>";
          }
          auto body = co_await response->text();
          co_return body ? *body : "<read failed>";
        }(client(), server_.url(path)));
    return text.value_or("<no value>");
  }

  testing::LocalServer server_;
};

TEST_F(HttpBodyTest, TextIsDecodedFromTheCharsetOfTheContentType) {
  struct Case {
    const char* path;
    const char* bytes;
    const char* content_type;
    const char* text;
  };
  // E9 is an accented e in Latin-1 and becomes the two bytes C3 A9. With no charset, or an unknown
  // one, the bytes are read as UTF-8, where FF can't occur and turns into the replacement
  // character EF BF BD.
  const Case cases[] = {
      {"/latin1", "caf\xE9", "text/plain; charset=ISO-8859-1", "caf\xC3\xA9"},
      {"/quoted", "caf\xE9", "text/plain; charset=\"latin1\"", "caf\xC3\xA9"},
      {"/utf8", "caf\xC3\xA9", "text/plain; charset=utf-8", "caf\xC3\xA9"},
      {"/none", "bad \xFF byte", "text/plain", "bad \xEF\xBF\xBD byte"},
      {"/unknown", "caf\xC3\xA9", "text/plain; charset=x-no-such-thing", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // Captured by copy, because the handler runs after this loop has ended.
    server_.route("GET", c.path, [c](const testing::LocalRequest&, testing::LocalResponse& res) {
      res.set_content(c.bytes, c.content_type);
    });
  }
  server_.start();
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.path), c.text) << c.path;
  }
}

// Large enough for many pieces read ahead; every piece is handed back for
// reuse, so stale or reordered bytes would show in the joined body.
TEST_F(HttpBodyTest, ChunksArriveInOrderAndEndWithNothing) {
  std::string expected;
  for (int i = 0; i < 3'000'000; ++i) {
    // A period of 251 doesn't divide into power-of-two sizes: 16 KiB further on, the pattern is
    // shifted by 69, so swapped pieces would differ.
    expected += static_cast<char>(i % 251);
  }
  server_.route("GET", "/big", [&](const testing::LocalRequest&, testing::LocalResponse& res) {
    res.set_content(expected, "application/octet-stream");
  });
  server_.start();
  struct Read {
    std::string joined;
    int pieces = 0;
  };
  auto got = block_on(runtime_->handle(), [](HttpClient c, std::string url) -> Task<Read> {
    Read read;
    auto response = co_await c.send(HttpRequest(HttpMethod::Get, url));
    if (!response) {
      co_return read;
    }
    for (;;) {
      auto chunk = co_await response->next_chunk();
      // A failed read and the end of the body both stop the loop; a body cut short then shows in
      // the size check.
      if (!chunk || !chunk->has_value()) {
        break;
      }
      read.joined += **chunk;
      ++read.pieces;
      // The bytes must be appended before this, since the piece is moved away.
      response->recycle(std::move(**chunk));
    }
    auto after_end = co_await response->next_chunk();  // stays at the end
    if (!after_end || after_end->has_value()) {
      read.joined += "<unexpected>";
    }
    co_return read;
  }(client(), server_.url("/big")));
  ASSERT_TRUE(got.has_value());
  EXPECT_GT(got->pieces, 1);
  EXPECT_EQ(got->joined.size(), expected.size());
  // Compared as a bool, which keeps three megabytes out of a failure message.
  EXPECT_TRUE(got->joined == expected);
}

TEST_F(HttpBodyTest, AnEmptyBodyAndAStatusWithoutBodyReadAsEmpty) {
  server_.route("GET", "/empty", [](const testing::LocalRequest&, testing::LocalResponse& res) {
    res.status = 204;
  });
  server_.start();
  // Reading must succeed with no bytes; a failure would give a marker text instead.
  EXPECT_EQ(text_of("/empty"), "");
}

}  // namespace
}  // namespace vx
