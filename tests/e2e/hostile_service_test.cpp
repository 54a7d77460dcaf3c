// The real client against a service that lies: change-feed answers planted
// through fault rules (status 200 with a body of the test's choosing) carry
// names that climb out of the folder, identifiers that would change the
// request's path, absurd sizes, deep and huge JSON. Nothing may be written
// outside the sync folder, no request may reach another endpoint than the one
// meant, and the client must keep running.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "e2e/live_client.h"

namespace vx {
namespace {

using nlohmann::json;
using testing::kDemoEmail;
using testing::LiveClient;

json remote_file(const std::string& id, const std::string& name, json size = 31) {
  return {{"id", id},
          {"file_name", name},
          {"file_size", std::move(size)},
          {"file_type", "text/plain"},
          {"checksum", nullptr},
          {"updated_at", "2026-01-01T00:00:00Z"}};
}

// A change-feed answer whose cursor starts the feed over, so the real feed
// tells the truth again afterwards.
std::string delta_answer(const json& changed) {
  return json{
      {"success", true},
      {"data",
       {{"changed", changed}, {"deleted_ids", json::array()}, {"cursor", "1970-01-01T00:00:00Z"}}}}
      .dump();
}

// The next `times` change-feed requests get `body` as their answer.
void plant_delta(LiveClient& c, const std::string& body, int times = 1) {
  testing::FaultRule rule;
  rule.method = "GET";
  rule.path_prefix = "/api/v1/sync/delta";
  rule.times = times;
  rule.status = 200;
  rule.body = body;
  c.server().add_fault(rule);
}

// Every regular file below `root`, outside `skipped` folders.
std::set<std::string> files_below(const std::filesystem::path& root,
                                  const std::vector<std::filesystem::path>& skipped) {
  std::set<std::string> found;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator walk(root, ec);
  for (; !ec && walk != std::filesystem::recursive_directory_iterator(); walk.increment(ec)) {
    if (std::find(skipped.begin(), skipped.end(), walk->path()) != skipped.end()) {
      walk.disable_recursion_pending();
    } else if (walk->is_regular_file()) {
      found.insert(walk->path().string());
    }
  }
  return found;
}

// Iff every request that did not come from the test's admin calls went to
// an endpoint of the client's.
void expect_only_client_endpoints(const LiveClient& c) {
  static const char* const kEndpoints[] = {
      "/api/v1/sync/delta",       "/api/v1/sync/download/",
      "/api/v1/sync/upload/init", "/api/v1/sync/upload/complete",
      "/api/v1/sync/files/",      "/api/v1/auth/refresh",
      "/api/v1/device/",          "/storage/uploads/",
      "/storage/blobs/"};
  for (const auto& request : c.requests()) {
    if (request.path.starts_with("/admin/")) {
      continue;
    }
    const bool known =
        std::any_of(std::begin(kEndpoints), std::end(kEndpoints),
                    [&](const char* prefix) { return request.path.starts_with(prefix); });
    EXPECT_TRUE(known) << request.method << " " << request.path;
  }
}

TEST(HostileService, RemoteNamesNeverLeadOutOfTheFolder) {
  LiveClient c;
  const std::string payload = "bytes an attacker wants written";
  const std::string id = c.server().put_file(kDemoEmail, "payload.txt", payload);
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();
  const std::vector<std::filesystem::path> private_dirs = {c.folder(), c.user().config_home};
  const auto outside_before = files_below(c.user().root, private_dirs);

  // Each name comes with the id of a real file: accepting one would write
  // the payload there.
  std::vector<std::string> names = {std::string("../escape.txt"),
                                    std::string("../../escape.txt"),
                                    std::string("sub/../../escape.txt"),
                                    (c.user().root / "absolute.txt").string(),
                                    std::string("nul\0name.txt", 12),
                                    std::string(".vellumox-trash/planted.txt"),
                                    std::string("sub/.vellumox-trash/planted.txt"),
                                    std::string(".."),
                                    std::string("."),
                                    std::string(""),
                                    std::string("a//b.txt"),
                                    std::string("..\\escape.txt"),
                                    std::string("payload.vellumox.tmp")};
#ifdef _WIN32
  names.push_back("C:/escape.txt");  // a plain folder name on Linux
#endif
  json changed = json::array();
  for (const std::string& name : names) {
    changed.push_back(remote_file(id, name));
  }
  plant_delta(c, delta_answer(changed), 2);
  ASSERT_TRUE(c.wait_faults_used());
  ASSERT_TRUE(c.sync_now());

  EXPECT_EQ(files_below(c.user().root, private_dirs), outside_before);
  EXPECT_EQ(c.local_tree(), (testing::Tree{{"payload.txt", testing::sha256_hex(payload)}}));
  EXPECT_FALSE(std::filesystem::exists(c.folder() / ".vellumox-trash"));
  EXPECT_TRUE(c.logged("ignoring remote file " + id + " named "));
  expect_only_client_endpoints(c);
  c.quit();
}

TEST(HostileService, RemoteIdsStayInsideTheirPathSegment) {
  LiveClient c;
  testing::write_file(c.folder() / "mine.txt", "mine");
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();
  // An id that, pasted into the path as it is, would delete through the
  // admin endpoint; it arrives with mine.txt's checksum, so the row takes it.
  const std::string mine_id = c.server().list_files(kDemoEmail).at(0).id;
  const std::string deleting_id =
      "../../../admin/files?email=" + std::string(kDemoEmail) + "&id=" + mine_id;
  auto mine = remote_file(deleting_id, "mine.txt", 4);
  mine["checksum"] = testing::sha256_hex("mine");
  const std::vector<std::string> fetched_ids = {
      "../../admin/users", "x?email=" + std::string(kDemoEmail), "..", ".", "a/b#fragment"};
  json changed = json::array({mine});
  for (std::size_t i = 0; i < fetched_ids.size(); ++i) {
    changed.push_back(remote_file(fetched_ids[i], "fetched" + std::to_string(i) + ".txt"));
  }
  // The first download is sent to a local file instead of the storage.
  testing::FaultRule local_file;
  local_file.method = "GET";
  local_file.path_prefix = "/api/v1/sync/download/";
  local_file.status = 200;
  local_file.body = R"({"success":true,"data":{"download_url":"file:///etc/hostname"}})";
  c.server().add_fault(local_file);
  // For the rest of the test: the true feed would give mine.txt its id back.
  plant_delta(c, delta_answer(changed), 1000000);
  ASSERT_TRUE(c.sync_now());
  EXPECT_TRUE(c.logged("download failed for fetched"));
  for (std::size_t i = 0; i < fetched_ids.size(); ++i) {
    EXPECT_FALSE(std::filesystem::exists(c.folder() / ("fetched" + std::to_string(i) + ".txt")));
  }

  std::filesystem::remove(c.folder() / "mine.txt");
  ASSERT_TRUE(c.wait_logged("remote delete failed for mine.txt: "));
  c.server().clear_faults();
  EXPECT_EQ(c.remote_tree().count("mine.txt"), 1u) << "the admin endpoint deleted it";

  std::set<std::string> seen;
  for (const auto& request : c.requests()) {
    seen.insert(request.method + " " + request.path);
  }
  for (const auto& id : fetched_ids) {
    EXPECT_EQ(seen.count("GET /api/v1/sync/download/" + id), 1u) << id;
  }
  EXPECT_EQ(seen.count("DELETE /api/v1/sync/files/" + deleting_id), 1u);
  EXPECT_EQ(seen.count("DELETE /admin/files"), 0u);
  expect_only_client_endpoints(c);
  c.quit();
}

TEST(HostileService, DeepHugeAndLyingAnswersDoNotHurtTheClient) {
  LiveClient c;
  const std::string payload = "the real bytes of the file";
  const std::string id = c.server().put_file(kDemoEmail, "payload.txt", payload);
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe();

  const std::size_t depth = 200000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  // Nested where a list of files belongs: undecodable, retried.
  plant_delta(c, "{\"success\":true,\"data\":{\"changed\":" + deep +
                     ",\"deleted_ids\":[],\"cursor\":\"c\"}}");
  // Nested in a member the client ignores: decoded.
  plant_delta(c, "{\"success\":true,\"padding\":" + deep +
                     ",\"data\":" + json::parse(delta_answer(json::array()))["data"].dump() + "}");
  // A file name of 800 kB.
  plant_delta(c,
              delta_answer(json::array({remote_file(id, std::string(800 * 1000, 'n') + ".txt")})));
  // Sizes that have nothing to do with the bytes served, under names that
  // share the id of a file listed beside them: new files, not a rename.
  plant_delta(c, delta_answer(json::array(
                     {remote_file(id, "payload.txt"), remote_file(id, "negative.txt", -1),
                      remote_file(id, "enormous.txt", std::numeric_limits<std::int64_t>::max())})));
  ASSERT_TRUE(c.wait_faults_used());
  ASSERT_TRUE(c.sync_now()) << c.log();

  EXPECT_TRUE(c.logged("retryable error, will retry: API request failed: "));
  EXPECT_EQ(testing::read_file(c.folder() / "negative.txt"), payload);
  EXPECT_EQ(testing::read_file(c.folder() / "enormous.txt"), payload);
  EXPECT_TRUE(c.temp_files().empty());
  expect_only_client_endpoints(c);
  c.quit();
}

}  // namespace
}  // namespace vx
