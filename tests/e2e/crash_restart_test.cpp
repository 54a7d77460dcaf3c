// The real client killed with SIGKILL at one point of a full pass, then
// started again. Whatever the point, it must converge: the folder and the
// account hold the same files, every version the user made survives (at its
// name or as a conflict copy), no temporary download file is left and the
// database passes SQLite's integrity check.
#include <gtest/gtest.h>

#include <set>

#include "e2e/live_client.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LiveClient;
using testing::sha256_hex;

// A held request stays at the service this long; the client dies meanwhile.
constexpr milliseconds kHold(3000);

// SHA-256 of every version the user made that must survive.
using Versions = std::set<std::string>;

void put_local(LiveClient& c, Versions& versions, const std::string& key, const std::string& text) {
  testing::write_file(c.folder() / key, text);
  versions.insert(sha256_hex(text));
}

void put_remote(LiveClient& c, Versions& versions, const std::string& key,
                const std::string& text) {
  c.server().put_file(testing::kDemoEmail, key, text);
  versions.insert(sha256_hex(text));
}

// New files on both sides and one file made on both sides with different
// contents, which ends as a conflict copy beside the service's version.
void plant_both_sides(LiveClient& c, Versions& versions) {
  for (int i = 0; i < 6; ++i) {
    put_local(c, versions, "local/a" + std::to_string(i) + ".txt",
              std::string(3000 + i, static_cast<char>('a' + i)));
    put_remote(c, versions, "remote/r" + std::to_string(i) + ".txt",
               std::string(2000 + i, static_cast<char>('k' + i)));
  }
  put_local(c, versions, "both.txt", "the version made in the folder");
  put_remote(c, versions, "both.txt", "the version made on the service");
}

// Starts the client with a request held at the service; true once it is held.
bool start_holding(LiveClient& c, const std::string& method, const std::string& path_prefix) {
  c.hold(method, path_prefix, kHold);
  c.start();
  return c.wait_faults_used();
}

// Brings the first client to its first idle state, then makes a user change
// that the watcher sends with `method` `path_prefix` held at the service.
bool watcher_change_held(LiveClient& c, const std::string& method, const std::string& path_prefix,
                         const std::function<void()>& change) {
  c.start();
  if (!c.converge()) {
    ADD_FAILURE() << "no first convergence";
    return false;
  }
  c.hold(method, path_prefix, kHold);
  change();
  return c.wait_faults_used();
}

bool reach_big_download_write(LiveClient& c, Versions& versions) {
  const std::string big(96 * 1024 * 1024, 'D');
  c.server().put_file(testing::kDemoEmail, "big/download.bin", big);
  versions.insert(sha256_hex(big));
  c.start();
  const auto temp = c.folder() / "big/download.vellumox.tmp";
  return LiveClient::wait_until([&] { return std::filesystem::exists(temp); }, seconds(120),
                                milliseconds(1));
}

struct KillPoint {
  const char* name;
  // Runs the client up to the point where it is killed; false if it never got there.
  bool (*reach)(LiveClient&, Versions&);
  // The kill leaves a temporary download file behind for the restart to meet.
  bool leaves_temp_file = false;
  // What changes at the service while the client is down.
  void (*while_down)(LiveClient&, Versions&) = nullptr;
};

void PrintTo(const KillPoint& point, std::ostream* out) {
  *out << point.name;
}

const KillPoint kKillPoints[] = {
    {"WhileScanning",
     [](LiveClient& c, Versions& v) {
       for (int i = 0; i < 40; ++i) {
         put_local(c, v, "scan/big" + std::to_string(i) + ".bin",
                   std::string(512 * 1024, static_cast<char>('A' + i)));
       }
       c.start();
       return c.wait_printed(0, "item 1: Syncing: Scanning local files...");
     }},
    {"WhileTheChangeFeedIsRead",
     [](LiveClient& c, Versions&) { return start_holding(c, "GET", "/api/v1/sync/delta"); }},
    {"DuringAnUploadPut",
     [](LiveClient& c, Versions&) { return start_holding(c, "PUT", "/storage/uploads/"); }},
    {"BeforeAnUploadIsConfirmed",
     [](LiveClient& c, Versions&) {
       return start_holding(c, "POST", "/api/v1/sync/upload/complete");
     }},
    {"BeforeADownloadArrives",
     [](LiveClient& c, Versions&) { return start_holding(c, "GET", "/storage/blobs/"); }},
    {"WhileADownloadIsWritten", reach_big_download_write, true},
    {"WhileADownloadIsWrittenOfAFileDeletedMeanwhile", reach_big_download_write, true,
     [](LiveClient& c, Versions& v) {
       for (const auto& file : c.server().list_files(testing::kDemoEmail)) {
         if (file.file_name == "big/download.bin") {
           c.server().delete_file(testing::kDemoEmail, file.id);
           v.erase(*file.checksum);
         }
       }
     }},
    {"WhileAConflictCopyIsMade",
     [](LiveClient& c, Versions&) {
       c.start();
       return c.wait_logged("conflict: local copy saved as");
     }},
    {"WhileTheDeletionPassDeletesRemotely",
     [](LiveClient& c, Versions& v) {
       c.start();
       if (!c.converge()) {
         return false;
       }
       c.quit();
       // Deleted while the client was stopped: its next pass finds it.
       std::filesystem::remove(c.folder() / "local/a1.txt");
       v.erase(sha256_hex(std::string(3001, 'b')));
       return start_holding(c, "DELETE", "/api/v1/sync/files/");
     }},
    {"WhileALocalRenameIsSent",
     [](LiveClient& c, Versions&) {
       return watcher_change_held(c, "DELETE", "/api/v1/sync/files/", [&] {
         std::filesystem::rename(c.folder() / "local/a0.txt", c.folder() / "local/renamed.txt");
       });
     }},
    {"AfterARenamesUploadBeforeItsOldNameGoes",
     [](LiveClient& c, Versions&) {
       c.start();
       if (!c.converge()) {
         return false;
       }
       std::filesystem::rename(c.folder() / "local/a2.txt", c.folder() / "local/moved.txt");
       return c.wait_logged("uploaded: local/moved.txt");
     }},
    {"WhileALocalEditIsUploaded",
     [](LiveClient& c, Versions& v) {
       return watcher_change_held(c, "PUT", "/storage/uploads/", [&] {
         v.erase(sha256_hex(testing::read_file(c.folder() / "local/a1.txt")));
         put_local(c, v, "local/a1.txt", "an edit made while the client runs");
       });
     }},
};

class CrashAndRestart : public ::testing::TestWithParam<KillPoint> {};

TEST_P(CrashAndRestart, ConvergesWithoutLosingAVersion) {
  LiveClient c;
  Versions versions;
  plant_both_sides(c, versions);
  ASSERT_TRUE(GetParam().reach(c, versions)) << c.log();
  c.kill();
  EXPECT_EQ(c.integrity_check(), "ok");
  if (GetParam().leaves_temp_file) {
    EXPECT_FALSE(c.temp_files().empty()) << "the kill came too late";
  }

  c.server().clear_faults();
  if (GetParam().while_down != nullptr) {
    GetParam().while_down(c, versions);
  }
  c.start();
  ASSERT_TRUE(c.converge()) << c.describe() << c.log();
  EXPECT_TRUE(c.temp_files().empty());
  Versions present;
  for (const auto& [key, sum] : c.local_tree()) {
    present.insert(sum);
  }
  for (const auto& version : versions) {
    EXPECT_EQ(present.count(version), 1u) << "a version was lost: " << version;
  }
  c.quit();
  EXPECT_EQ(c.integrity_check(), "ok");
}

std::string kill_point_name(const ::testing::TestParamInfo<KillPoint>& point) {
  return point.param.name;
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CrashAndRestart, ::testing::ValuesIn(kKillPoints),
                         kill_point_name);

}  // namespace
}  // namespace vx
