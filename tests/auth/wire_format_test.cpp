// The three device requests as they go on the wire, seen by a small
// recording server: headers, member order and values.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "auth/device_flow.h"
#include "platform/device_name.h"
#include "service_fixture.h"

namespace vx::auth {
namespace {

struct Recorded {
  std::string path;
  std::string user_agent;
  std::string content_type;
  std::string body;
};

// Answers the three device endpoints with canned JSON and keeps what each request carried, in the
// order the handlers ran. Those handlers run on the server's own threads, so mutex_ guards
// requests_ on both sides.
class RecordingService {
 public:
  RecordingService() {
    // Builds one handler per endpoint. The reply is kept as a bare pointer, which holds because
    // string literals live as long as the program; `this` is kept too, so the service must stay
    // where it was built.
    const auto answer = [this](const char* reply) {
      return [this, reply](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.path, request.get_header_value("User-Agent"),
                             request.get_header_value("Content-Type"), request.body});
        response.set_content(reply, "application/json");
      };
    };
    server_.Post("/api/v1/device/code",
                 answer(R"({"device_code":"dev-1","user_code":"ABCD-EFGH",)"
                        R"("verification_uri":"http://x/device","verification_uri_complete":)"
                        R"("http://x/device?user_code=ABCD-EFGH","expires_in":60,"interval":0})"));
    server_.Post("/api/v1/device/token",
                 answer(R"({"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                        R"("expires_in":900,"refresh_expires_in":9000,"scope":"sync:read",)"
                        R"("user":{"id":"1","email":"e","name":"n"}})"));
    server_.Post("/api/v1/device/refresh",
                 answer(R"({"access_token":"a2","refresh_token":"r2","token_type":"Bearer",)"
                        R"("expires_in":900,"refresh_expires_in":9000})"));
    // Bound and listening from here on; requests wait until the loop accepts.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), hence the thread. port_ is set before it starts, so
    // api_url() is usable as soon as the constructor returns.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RecordingService() {
    // stop() must come first: it ends the loop that join() waits for. The join then ensures that
    // no handler still uses mutex_ or requests_, which are destroyed before server_.
    server_.stop();
    thread_.join();
  }

  std::string api_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }
  std::vector<Recorded> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Recorded> requests_;
};

class WireFormatTest : public testing::ServiceTest {};

TEST_F(WireFormatTest, DeviceRequestsCarryTheFixedValuesInOrder) {
  RecordingService service;
  {
    // No devserver is started here, so the sleeper has none attached and its waits only move the
    // manual clock.
    auto flow = DeviceFlow::create(rt(), {service.api_url(), clock_, sleeper_});
    ASSERT_TRUE(flow.ok());
    const auto code = run(flow->request_device_code());
    ASSERT_TRUE(code.ok()) << code.error().display();
    ASSERT_TRUE(run(flow->poll_for_token(*code)).ok());
    ASSERT_TRUE(run(flow->refresh_tokens("refresh-me")).ok());
  }
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  // dump() yields the name already quoted and escaped, so it is spliced into the expected body
  // without quotes of its own.
  const std::string device_name = nlohmann::json(platform::device_name()).dump();
  // Bodies are compared as text, so member order counts as well as values: each expects its keys
  // in alphabetical order.
  const std::pair<std::string, std::string> expected[] = {
      {"/api/v1/device/code",
       R"({"client_id":"vellumox-qorv-desktop","client_version":"0.1.0","device_name":)" +
           device_name + R"(,"scope":"sync:read sync:write files:read files:write"})"},
      {"/api/v1/device/token", R"({"client_id":"vellumox-qorv-desktop","device_code":"dev-1",)"
                               R"("grant_type":"urn:ietf:params:oauth:grant-type:device_code"})"},
      {"/api/v1/device/refresh",
       R"({"client_id":"vellumox-qorv-desktop","refresh_token":"refresh-me"})"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].path, expected[i].first);
    EXPECT_EQ(requests[i].body, expected[i].second);
    EXPECT_EQ(requests[i].user_agent, "VELLUMOX-Qorv/0.1.0");
    EXPECT_EQ(requests[i].content_type, "application/json");
  }
}

}  // namespace
}  // namespace vx::auth
