// The URL parts a driver connects with, and the redaction of URLs in
// messages: no credentials, query or fragment ever reach an error or a log.
#include "http/url_parts.h"

#include <gtest/gtest.h>

namespace vx::detail {
namespace {

TEST(UrlParts, RedactionKeepsOnlySchemeHostPortAndPath) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9/x?token=SECRET", "http://127.0.0.1:9/x"},
      {"https://user:pass@store.example/b/k?X-Sig=abc#frag", "https://store.example/b/k"},
      {"HTTPS://store.example", "https://store.example/"},
      {"http://[::1]:8080/a/b?c", "http://[::1]:8080/a/b"},
      {"http://host?only=query", "http://host/"},
      {"http://host#only-fragment", "http://host/"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"not a url?secret=1", "(invalid url)"},
      {"http://host:99999/x?secret=1", "(invalid url)"},
      {"http://[::1/x?secret=1", "(invalid url)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_url_for_messages(c.url), c.shown) << c.url;
  }
}

TEST(UrlParts, PartsGiveTheEndpointAndTheRequestTarget) {
  struct Case {
    const char* url;
    const char* host;
    std::uint16_t port;
    const char* target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/api/v1/sync/delta?cursor=a%3Ab", "127.0.0.1", 8080,
       "/api/v1/sync/delta?cursor=a%3Ab"},
      {"https://store.example/b/k?X-Sig=abc#frag", "store.example", 443, "/b/k?X-Sig=abc"},
      {"http://store.example", "store.example", 80, "/"},
      {"http://store.example?q", "store.example", 80, "/?q"},
      {"http://[::1]:9/x", "[::1]", 9, "/x"},
      {"http://a@b@host/x", "host", 80, "/x"},
  };
  for (const auto& c : cases) {
    const auto parts = parse_url(c.url);
    ASSERT_TRUE(parts.has_value()) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port_number(), c.port) << c.url;
    EXPECT_EQ(parts->request_target(), c.target) << c.url;
  }
}

}  // namespace
}  // namespace vx::detail
