// Tokens travel only over TLS: plain http is accepted for loopback hosts
// only, for both addresses of config.toml.
#include "config/service_url.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/test_user.h"

namespace vx {
namespace {

TEST(ServiceUrl, PlainHttpOnlyToLoopbackHosts) {
  const char* accepted[] = {
      "https://example.test/api/v1",  "HTTPS://Example.test",     "https://example.test:8443",
      "http://127.0.0.1:8417/api/v1", "http://127.8.9.10/api/v1", "HTTP://localhost:1/api/v1",
      "http://LocalHost./api/v1",     "http://[::1]:8417/api/v1", "http://user@127.0.0.1/api/v1",
      "http://127.0.0.1?x=1",
  };
  for (const char* url : accepted) {
    EXPECT_TRUE(check_service_url("api_url", url).ok()) << url;
  }
  const char* refused[] = {
      "http://example.test/api/v1",        // plain http to another machine
      "http://10.0.0.1/api/v1",            // a private address is not loopback
      "http://127.0.0.1.example.test/",    // only looks like loopback
      "http://localhost.example.test/",    //
      "http://127.0.0.1@example.test/",    // user info in front of another host
      "http://example.test\\@127.0.0.1/",  // a backslash some parsers read as a slash
      "http://127.0.0.1 .example.test/",   // white space inside the authority
      "http://128.0.0.1/",
      "http://127.0.0.256/",
      "http://127.1/",
      "http://127.0.0.1./",
      "http://[::2]/",
      "http://[::1/",
      "ftp://127.0.0.1/",
      "example.test/api/v1",
      "https://",
      "https:///api/v1",
      "",
  };
  for (const char* url : refused) {
    const auto checked = check_service_url("web_url", url);
    ASSERT_FALSE(checked.ok()) << url;
    EXPECT_EQ(checked.error().kind(), SyncError::Kind::Config);
    EXPECT_NE(checked.error().text().find("`web_url` must be an https:// address"),
              std::string::npos)
        << checked.error().text();
  }
}

TEST(ServiceUrl, ConfigWithPlainHttpToAnotherHostDoesNotLoad) {
  testing::TestUser user;
  testing::ScopedUser as_user{user};
  const std::string folder = "sync_folder = \"/srv/Vellumox\"\n";
  const struct {
    std::string text;
    const char* key;
  } cases[] = {
      {folder + "api_url = \"http://example.test/api/v1\"\nweb_url = \"https://example.test\"\n",
       "api_url"},
      {folder + "api_url = \"https://example.test/api/v1\"\nweb_url = \"http://example.test\"\n",
       "web_url"},
  };
  for (const auto& c : cases) {
    testing::write_file(user.config_file(), c.text);
    const auto config = Config::load();
    ASSERT_FALSE(config.ok()) << c.key;
    EXPECT_EQ(config.error().display(),
              std::string("Configuration error: `") + c.key +
                  "` must be an https:// address (plain http:// is accepted only for "
                  "127.0.0.0/8, ::1 and localhost), found \"http://example.test" +
                  (c.key == std::string("api_url") ? "/api/v1" : "") + "\"");
    EXPECT_EQ(testing::read_file(user.config_file()), c.text);
  }
}

}  // namespace
}  // namespace vx
