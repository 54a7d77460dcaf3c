// Names one device holds and another must hold too: two engines of one
// account, each with its own folder and database, syncing through the
// devserver.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sync/engine_harness.h"
#include "sync/full_sync.h"

namespace vx {
namespace {

using testing::write_file;
using Tree = std::map<std::string, std::string>;

class NamesAcrossDevices : public ::testing::Test {
 protected:
  void sync(testing::EngineHarness& device) { device.run(full_sync(device.engine())); }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  testing::EngineHarness first_{*server_};
  testing::EngineHarness second_{*server_};
};

// The temporary file of a download must fit the name limit as well as the
// final name does.
TEST_F(NamesAcrossDevices, TheLongestNameAFileSystemHoldsReachesTheOtherDevice) {
  const std::string longest = "Docs/" + std::string(251, 'n') + ".pdf";
  write_file(first_.file(longest), "long-named bytes");

  sync(first_);
  sync(second_);

  EXPECT_EQ(testing::tree_of(second_.folder()), (Tree{{longest, "long-named bytes"}}));
  EXPECT_EQ(second_.row(longest)->status, SyncStatus::Synced);
}

TEST_F(NamesAcrossDevices, NamesWindowsRefusesSyncBothWaysOnLinux) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reads \"c:\" as a drive";
#endif
  write_file(first_.file("c:notes.txt"), "from the first");
  write_file(second_.file("Docs/a:b.txt"), "from the second");

  sync(first_);
  sync(second_);
  sync(first_);

  const Tree both{{"c:notes.txt", "from the first"}, {"Docs/a:b.txt", "from the second"}};
  EXPECT_EQ(testing::tree_of(first_.folder()), both);
  EXPECT_EQ(testing::tree_of(second_.folder()), both);
  EXPECT_EQ(first_.remote_tree(), both);
}

}  // namespace
}  // namespace vx
