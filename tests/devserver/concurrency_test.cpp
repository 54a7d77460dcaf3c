// Many clients at once: uploads, commits and feed reads in parallel leave
// one consistent catalog, and every reader sees it grow in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devserver/flows.h"
#include "support/devserver.h"

namespace vx::testing {
namespace {

constexpr int kWriters = 6;
constexpr int kFilesEach = 6;
constexpr const char* kSharedName = "shared.txt";

std::string own_name(int writer, int file) {
  return "w" + std::to_string(writer) + "/f" + std::to_string(file) + ".txt";
}

std::string content(int writer, int file) {
  return "bytes of writer " + std::to_string(writer) + ", file " + std::to_string(file);
}

// What a reader knows from following the feed cursor by cursor: each live
// id with its name and checksum.
struct Replica {
  std::map<std::string, std::pair<std::string, std::string>> files;
  std::string cursor = "1970-01-01T00:00:00Z";
  bool ordered = true;  // every answer came, and no cursor went back

  void follow(const Http& http, const std::string& token) {
    const Answer answer = http.get("/api/v1/sync/delta?" + cursor_query(cursor), token);
    if (answer.status != 200) {
      ordered = false;
      return;
    }
    const json data = answer.body_json()["data"];
    for (const auto& id : data["deleted_ids"])
      files.erase(id.get<std::string>());
    for (const auto& file : data["changed"]) {
      files[file["id"]] = {file["file_name"], file["checksum"]};
    }
    const std::string next = data["cursor"];
    ordered = ordered && (cursor.rfind("v1.", 0) != 0 ||
                          std::stoll(next.substr(3)) >= std::stoll(cursor.substr(3)));
    cursor = next;
  }
};

TEST(ConcurrencyTest, ParallelUploadsCommitsAndReadsLeaveOneConsistentCatalog) {
  auto server = DevServer::start();
  const Http http(server->origin());
  const std::string token = server->issue_tokens(kDemoEmail).access_token;

  std::atomic<int> writers_left{kWriters};
  std::vector<Replica> replicas(2);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int f = 0; f < kFilesEach; ++f) {
        upload(http, token, own_name(w, f), content(w, f));
        // Every writer also replaces the one shared file, racing the others.
        upload(http, token, kSharedName, content(w, f));
      }
      --writers_left;
    });
  }
  for (auto& replica : replicas) {
    threads.emplace_back([&] {
      while (writers_left > 0) {
        replica.follow(http, token);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // fewer idle connections
      }
      replica.follow(http, token);  // after the last commit
    });
  }
  for (auto& thread : threads)
    thread.join();

  const json feed = delta(http, token, kInitialCursorQuery);
  ASSERT_EQ(feed["changed"].size(), kWriters * kFilesEach + 1u);
  EXPECT_TRUE(feed["deleted_ids"].empty());
  std::set<std::string> names;
  std::set<std::string> ids;
  std::map<std::string, std::pair<std::string, std::string>> catalog;
  for (const auto& file : feed["changed"]) {
    names.insert(file["file_name"].get<std::string>());
    ids.insert(file["id"].get<std::string>());
    catalog[file["id"]] = {file["file_name"], file["checksum"]};
  }
  EXPECT_EQ(names.size(), feed["changed"].size());
  EXPECT_EQ(ids.size(), feed["changed"].size());

  for (const auto& file : feed["changed"]) {
    const std::string name = file["file_name"];
    const std::string bytes = download(http, token, file["id"]);
    EXPECT_EQ(sha256_of(bytes), file["checksum"]) << name;
    if (name == kSharedName) {
      EXPECT_EQ(bytes.rfind("bytes of writer ", 0), 0u) << bytes;
    } else {
      const int w = std::stoi(name.substr(1));
      const int f = std::stoi(name.substr(name.find("/f") + 2));
      EXPECT_EQ(bytes, content(w, f)) << name;
    }
  }
  // A reader that followed the feed while it grew ends where a full read is.
  for (const auto& replica : replicas) {
    EXPECT_TRUE(replica.ordered);
    EXPECT_EQ(replica.files, catalog);
    EXPECT_EQ(replica.cursor, feed["cursor"]);
  }
}

}  // namespace
}  // namespace vx::testing
