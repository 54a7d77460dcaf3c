// One devserver per test suite, a runtime, and ApiClients whose retry waits
// run on a ManualClock (so retries take no wall time) with a fixed jitter
// draw of 0.5 (so the back-off schedule is exact).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "api/api_client.h"
#include "crypto/checksum.h"
#include "runtime/block_on.h"
#include "runtime/manual_clock.h"
#include "support/devserver.h"
#include "support/log_capture.h"
#include "support/memory_session.h"

namespace vx::testing {

inline std::string sha256_hex(const std::string& bytes) {
  ChecksumStream checksum;
  checksum.update(bytes);
  return checksum.finish().value_or("");
}

struct MiddleRandom : RandomSource {
  std::uint64_t next_u64() override { return std::uint64_t{1} << 63; }
};

class ApiServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = DevServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    server_->clear_faults();
    auto started = Runtime::start();
    ASSERT_TRUE(started.ok());
    runtime_.emplace(std::move(started).value());
  }

  DevServer& server() { return *server_; }
  RuntimeHandle rt() const { return runtime_->handle(); }

  // A client whose session holds `access` (none: signed out); the session
  // is session_ from then on.
  ApiClient client(std::optional<std::string> access = std::nullopt,
                   std::optional<std::string> api_url = std::nullopt) {
    session_ = access ? std::make_shared<MemorySession>(SessionAccount{"id-" + email(), email()},
                                                        std::move(*access))
                      : std::make_shared<MemorySession>();
    return ApiClient::create(rt(), api_url.value_or(server_->api_url()), session_,
                             RetryTiming{clock_, clock_, std::make_shared<MiddleRandom>()},
                             limits_);
  }
  // Creates this test's own user (see email()) once, so tests sharing the
  // server never see each other's files.
  void ensure_user() {
    if (!user_created_) {
      server_->create_user(email(), "Test User");
      user_created_ = true;
    }
  }
  // A client signed in as this test's own user.
  ApiClient signed_in_client() {
    ensure_user();
    return client(server_->issue_tokens(email()).access_token);
  }
  // The requests the server has logged so far whose line holds `fragment`.
  int logged_requests(const std::string& fragment) const {
    std::ifstream log(server_->log_path());
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      count += line.find(fragment) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  std::string email() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->name()) + "@vellumox.test";
  }

  FaultRule fault(std::string method, std::string path, int status, std::string body,
                  int times = 1) {
    FaultRule rule;
    rule.method = std::move(method);
    rule.path_prefix = std::move(path);
    rule.status = status;
    rule.body = std::move(body);
    rule.times = times;
    return rule;
  }

  std::vector<std::string> retry_warnings() const {
    return logs_.matching(" WARN vellumox_sync::api: retryable error, will retry: ");
  }

 public:
  // Runs a task on the runtime from the test thread.
  template <class T>
  T run(Task<T> task) {
    auto value = block_on(rt(), std::move(task));
    if (!value) {
      ADD_FAILURE() << "the task did not deliver a value";
      std::abort();
    }
    return std::move(*value);
  }

 protected:
  inline static DevServer* server_ = nullptr;
  bool user_created_ = false;
  std::shared_ptr<MemorySession> session_;
  std::shared_ptr<ManualClock> clock_ =
      std::make_shared<ManualClock>(ManualClock::Mode::AutoAdvance);
  LogCapture logs_;
  ApiTimeLimits limits_;  // of the clients made from here on
  std::optional<Runtime> runtime_;
};

}  // namespace vx::testing
