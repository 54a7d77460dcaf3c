// ApiClient's building blocks that need no service.
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "runtime/block_on.h"

namespace vx {
namespace {

struct FakeConfig {
  std::string api_url;
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
};

class ApiClientCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Runtime::start();
    ASSERT_TRUE(started.ok());
    runtime_.emplace(std::move(started).value());
  }
  std::optional<Runtime> runtime_;
};

TEST_F(ApiClientCoreTest, UrlAppendsThePathExactlyAsGiven) {
  auto plain = ApiClient::create(runtime_->handle(), FakeConfig{"https://h/api/v1", {}, {}});
  EXPECT_EQ(plain.url("/sync/delta"), "https://h/api/v1/sync/delta");
  auto slash = ApiClient::create(runtime_->handle(), FakeConfig{"https://h/api/v1/", {}, {}});
  EXPECT_EQ(slash.url("/sync/delta"), "https://h/api/v1//sync/delta");
}

TEST_F(ApiClientCoreTest, TokenCellIsSharedByCopiesOnly) {
  auto client = ApiClient::create(runtime_->handle(), FakeConfig{"https://h", {}, {}});
  EXPECT_FALSE(client.has_token());
  EXPECT_EQ(client.auth_header(), "");

  ApiClient copy = client;
  copy.set_tokens("a1", "r1");
  EXPECT_TRUE(client.has_token());
  EXPECT_EQ(client.auth_header(), "Bearer a1");

  auto other = ApiClient::create(runtime_->handle(), FakeConfig{"https://h", "a0", "r0"});
  EXPECT_EQ(other.auth_header(), "Bearer a0");
  other.set_tokens("a2", "r2");
  EXPECT_EQ(client.auth_header(), "Bearer a1");
}

TEST_F(ApiClientCoreTest, TokensAreReadAndWrittenConcurrentlyWithoutTearing) {
  auto client = ApiClient::create(runtime_->handle(), FakeConfig{"https://h", "a0", "r0"});
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      client.set_tokens("access-" + std::to_string(i), "refresh-" + std::to_string(i));
    }
    stop = true;
  });
  while (!stop) {
    const std::string header = client.auth_header();
    ASSERT_TRUE(header == "Bearer a0" || header.rfind("Bearer access-", 0) == 0) << header;
  }
  writer.join();
}

}  // namespace
}  // namespace vx
