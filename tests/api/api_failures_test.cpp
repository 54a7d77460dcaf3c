// The failure table of the file-sync endpoints.
#include <sstream>

#include "api_fixture.h"

namespace vx::testing {
namespace {

constexpr const char* kStartCursor = "1970-01-01T00:00:00Z";
constexpr const char* kDelta = "/api/v1/sync/delta";

// Each of these answers has HTTP status 200 but no usable data, so the client has to turn it into
// an Api error itself.
TEST_F(ApiServiceTest, EnvelopesWithoutDataBecomeApi200WithTheirFixedMessages) {
  auto api = signed_in_client();
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    const char* message;
  };
  // Only the delta call passes on the service's error text. The download and init calls replace it
  // with a fixed message, hence the "ignored" bodies. A null data field counts the same as an
  // absent one.
  const Case cases[] = {
      {"GET", kDelta, R"({"success":false,"error":"cursor too old"})", "cursor too old"},
      {"GET", kDelta, R"({"success":true})", "empty response"},
      {"GET", kDelta, R"({"success":true,"data":null,"error":null})", "empty response"},
      {"GET", "/api/v1/sync/download/", R"({"success":false,"error":"ignored"})",
       "missing download url"},
      {"POST", "/api/v1/sync/upload/init", R"({"success":false,"error":"ignored"})",
       "missing upload init data"},
  };
  for (const auto& c : cases) {
    // Removes a fault that an earlier case may have left unused, so each case meets only its own.
    server().clear_faults();
    server().add_fault(fault(c.method, c.path, 200, c.body));
    // The three calls yield different value types; reducing each to a void result lets one
    // comparison serve them all.
    SyncResult<void> outcome;
    if (std::string(c.path) == kDelta) {
      auto r = run(api.get_delta(kStartCursor));
      outcome = r.ok() ? SyncResult<void>() : err(r.error());
    } else if (std::string(c.method) == "GET") {
      auto r = run(api.get_download_url("some-id"));
      outcome = r.ok() ? SyncResult<void>() : err(r.error());
    } else {
      // 64 hex digits have the shape of a SHA-256 digest.
      auto r = run(api.upload_init("a.txt", 1, "text/plain", std::string(64, 'a')));
      outcome = r.ok() ? SyncResult<void>() : err(r.error());
    }
    ASSERT_FALSE(outcome.ok()) << c.body;
    EXPECT_EQ(outcome.error(), SyncError::api(200, c.message)) << c.body;
  }
  EXPECT_TRUE(clock_->sleeps().empty());  // none of these is retried
}

TEST_F(ApiServiceTest, ADeltaWithoutChangedIsUndecodableAndRetried) {
  auto api = signed_in_client();
  // The envelope is valid but its data lacks "changed". The rule applies twice, so attempts one
  // and two fail to decode, with one wait after each.
  server().add_fault(
      fault("GET", kDelta, 200, R"({"success":true,"data":{"deleted_ids":[],"cursor":"c"}})", 2));
  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_TRUE(delta.ok()) << delta.error().display();  // the third attempt reaches the service
  EXPECT_EQ(clock_->sleeps().size(), 2u);
  const auto warnings = retry_warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("API request failed: error decoding response body"), std::string::npos)
      << warnings[0];
  // The warning has to name the missing field, so that a log shows what was wrong with the body.
  EXPECT_NE(warnings[0].find("`changed`"), std::string::npos) << warnings[0];
}

TEST_F(ApiServiceTest, CompletionAndDeletionAreRetriedWithoutReadingTheBody) {
  auto api = signed_in_client();
  // The two rules are used up in turn: the 502 causes the single wait, then the 204 ends the call.
  // Its body is not JSON, so success here can only come from the status. Both answers are
  // injected, so the id need not exist.
  server().add_fault(fault("DELETE", "/api/v1/sync/files/", 502, "gateway"));
  server().add_fault(fault("DELETE", "/api/v1/sync/files/", 204, "not json at all"));
  EXPECT_TRUE(run(api.delete_file("whatever")).ok());
  EXPECT_EQ(clock_->sleeps().size(), 1u);
}

TEST_F(ApiServiceTest, PresignedUploadFailuresCarryTheRealStatusAfterOneAttempt) {
  auto api = signed_in_client();
  const std::string bytes = "hello storage";
  auto init = run(api.upload_init("s.txt", static_cast<std::int64_t>(bytes.size()), "text/plain",
                                  sha256_hex(bytes)));
  ASSERT_TRUE(init.ok()) << init.error().display();
  ASSERT_FALSE(init->upload_url.empty());
  // A 401 from storage stays an Api error with its status on upload, unlike in API calls, where it
  // means an expired session. The body "denied" is dropped for a fixed message.
  for (int status : {403, 401, 500}) {
    server().add_fault(fault("PUT", kStoragePathPrefix, status, "denied"));
    // The call takes ownership of the stream, so every upload needs a new one.
    auto stored = run(api.upload_to_storage(
        init->upload_url, std::make_unique<std::istringstream>(bytes), bytes.size()));
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(),
              SyncError::api(static_cast<std::uint16_t>(status), "presigned upload failed"));
  }
  // An empty list of waits shows that none of the three failures was retried.
  EXPECT_TRUE(clock_->sleeps().empty());
  // Each fault was used by exactly one attempt: the next upload goes through.
  EXPECT_TRUE(run(api.upload_to_storage(init->upload_url,
                                        std::make_unique<std::istringstream>(bytes), bytes.size()))
                  .ok());
}

TEST_F(ApiServiceTest, StorageDownloadsMapStatusesAndFailOnACutBody) {
  auto api = signed_in_client();
  const std::string bytes(100'000, 'q');
  auto init = run(api.upload_init("d.bin", static_cast<std::int64_t>(bytes.size()),
                                  "application/octet-stream", sha256_hex(bytes)));
  ASSERT_TRUE(init.ok());
  ASSERT_TRUE(run(api.upload_to_storage(init->upload_url,
                                        std::make_unique<std::istringstream>(bytes), bytes.size()))
                  .ok());
  // The download URL is requested only after init, storage and completion have all succeeded.
  ASSERT_TRUE(run(api.complete_upload(init->file_id)).ok());
  auto url = run(api.get_download_url(init->file_id));
  ASSERT_TRUE(url.ok());

  const auto ignore = [](std::string_view) { return SyncResult<void>(); };
  server().add_fault(fault("GET", kStoragePathPrefix, 401, "expired"));
  auto unauthorised = run(api.download_from_storage(*url, ignore));
  ASSERT_FALSE(unauthorised.ok());
  // On download a 401 is reported as an expired session, whereas the upload path keeps the bare
  // status.
  EXPECT_EQ(unauthorised.error(), SyncError::auth_expired());

  server().add_fault(fault("GET", kStoragePathPrefix, 503, "try later"));
  auto unavailable = run(api.download_from_storage(*url, ignore));
  ASSERT_FALSE(unavailable.ok());
  // Unlike uploads, a failed download carries the response body as its message.
  EXPECT_EQ(unavailable.error(), SyncError::api(503, "try later"));
  EXPECT_TRUE(clock_->sleeps().empty());  // not retried

  // Built by hand because fault() always sets a status and a body, while this rule is only meant
  // to cut the real response short.
  FaultRule cut;
  cut.method = "GET";
  cut.path_prefix = kStoragePathPrefix;
  // The body ends after 1000 of its 100,000 bytes.
  cut.cut_body_after = 1000;
  server().add_fault(cut);
  std::size_t received = 0;
  auto truncated = run(api.download_from_storage(*url, [&](std::string_view chunk) {
    received += chunk.size();
    return SyncResult<void>();
  }));
  // A short body has to be an error, or a truncated file would pass for a complete one.
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.error().kind(), SyncError::Kind::Network);
  // Chunks may reach the sink before the cut is noticed, so a caller must treat what it has
  // received as incomplete until the call succeeds.
  EXPECT_LT(received, bytes.size());
}

}  // namespace
}  // namespace vx::testing
