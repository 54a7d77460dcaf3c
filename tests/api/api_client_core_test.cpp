// ApiClient's building blocks that need no service.
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "runtime/block_on.h"
#include "support/memory_session.h"
#include "support/runtime_fixture.h"

namespace vx {
namespace {

class ApiClientCoreTest : public testing::RuntimeTest {
 protected:
};

TEST_F(ApiClientCoreTest, UrlAppendsThePathExactlyAsGiven) {
  const auto session = std::make_shared<testing::MemorySession>();
  auto plain = ApiClient::create(runtime_->handle(), "https://h/api/v1", session);
  EXPECT_EQ(plain.url("/sync/delta"), "https://h/api/v1/sync/delta");
  // Here the base ends in a slash and the path starts with one. Both are kept, giving "v1//sync":
  // url joins the two strings without normalising, so the caller has to choose a base without the
  // trailing slash.
  auto slash = ApiClient::create(runtime_->handle(), "https://h/api/v1/", session);
  EXPECT_EQ(slash.url("/sync/delta"), "https://h/api/v1//sync/delta");
}

}  // namespace
}  // namespace vx
