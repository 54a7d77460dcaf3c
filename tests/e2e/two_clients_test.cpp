// Two clients of one account, on two folders, syncing through one devserver.
// Every scenario ends by comparing the whole local trees with each other and
// with what the service holds.
#include "e2e/two_clients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::read_file;
using testing::SyncClient;
using testing::Tree;
using testing::TwoClients;
using testing::write_file;

// Each scenario changes files in one client's folder, waits until the service holds the result,
// and then has the other client make a pass and compares its folder. Waiting on the service first
// matters, because a pass made too early would find nothing new. Most scenarios close with
// converge(), which runs passes on both sides until both folders equal the service's files. Others
// pause, stop or crash a client to fix the order in which the two sides learn of a change.
TEST_F(TwoClients, CreateEditRenameDeleteInAShowInB) {
  a_.start();
  b_.start();
  a_.wait_status("Idle");
  b_.wait_status("Idle");

  write_file(a_.file("Docs/doc.txt"), "version 1");
  wait_remote([](const Tree& t) { return t == Tree{{"Docs/doc.txt", "version 1"}}; }, "create");
  b_.sync_now();
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(b_.tree(), (Tree{{"Docs/doc.txt", "version 1"}}));

  write_file(a_.file("Docs/doc.txt"), "version 2, longer");
  wait_remote(
      [](const Tree& t) {
        return t == Tree{{"Docs/doc.txt", "version 2, longer"}};
      },
      "edit");
  b_.sync_now();
  EXPECT_EQ(b_.tree(), (Tree{{"Docs/doc.txt", "version 2, longer"}}));

  std::filesystem::rename(a_.file("Docs/doc.txt"), a_.file("Docs/renamed.txt"));
  wait_remote(
      [](const Tree& t) {
        return t == Tree{{"Docs/renamed.txt", "version 2, longer"}};
      },
      "rename");
  b_.sync_now();
  EXPECT_EQ(b_.tree(), (Tree{{"Docs/renamed.txt", "version 2, longer"}}));
  // In B the rename leaves the old path's file in the trash, under the same relative path, while
  // the new path holds the same bytes.
  EXPECT_EQ(read_file(trash(b_, "Docs/doc.txt")), "version 2, longer");

  std::filesystem::remove(a_.file("Docs/renamed.txt"));
  wait_remote([](const Tree& t) { return t.empty(); }, "delete");
  b_.sync_now();
  EXPECT_TRUE(b_.tree().empty());
  EXPECT_EQ(read_file(trash(b_, "Docs/renamed.txt")), "version 2, longer");

  converge();
  EXPECT_TRUE(a_.tree().empty());
}

TEST_F(TwoClients, SimultaneousEditsKeepBothVersionsOnBothSides) {
  a_.start();
  b_.start();
  a_.wait_status("Idle");
  b_.wait_status("Idle");
  write_file(a_.file("shared.txt"), "base");
  wait_remote([](const Tree& t) { return t.count("shared.txt") == 1; }, "the base version");
  b_.sync_now();
  ASSERT_EQ(read_file(b_.file("shared.txt")), "base");

  // Both are paused before either edit, so each edit is made on "base" without knowledge of the
  // other.
  a_.send(EngineCommand::Pause);
  b_.send(EngineCommand::Pause);
  a_.wait_status("Paused");
  b_.wait_status("Paused");
  write_file(a_.file("shared.txt"), "edit made in A");
  write_file(b_.file("shared.txt"), "edit made in B at the same time");
  // Only A resumes, so its edit reaches the service first and B's becomes the conflicting one.
  a_.send(EngineCommand::Resume);
  wait_remote(
      [](const Tree& t) {
        return t.count("shared.txt") == 1 && t.at("shared.txt") == "edit made in A";
      },
      "A's edit");
  b_.sync_now();  // while paused: B's edit meets A's
  b_.send(EngineCommand::Resume);

  converge();
  const Tree tree = b_.tree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.at("shared.txt"), "edit made in A");
  // A space sorts before a dot, so the conflict copy comes before "shared.txt" in the map.
  const auto copy = tree.begin();  // "shared (local conflict N).txt" sorts first
  const std::string_view name = copy->first;
  const std::string_view head = "shared (local conflict ", tail = ").txt";
  // The min keeps substr from throwing when the name is shorter than the expected head.
  const auto seconds = name.substr(std::min(head.size(), name.size()));
  // Between head and tail there must be at least one digit and nothing else. For "shared (local
  // conflict 1700000000).txt" the rest is "1700000000).txt", 15 characters; its first non-digit is
  // at 10, which is 15 minus the tail's 5.
  EXPECT_TRUE(name.starts_with(head) && name.ends_with(tail) && seconds.size() > tail.size() &&
              seconds.find_first_not_of("0123456789") == seconds.size() - tail.size())
      << name;
  EXPECT_EQ(copy->second, "edit made in B at the same time");
  EXPECT_EQ(a_.tree(), tree);
}

// An edit wins over a deletion made elsewhere meanwhile.
TEST_F(TwoClients, AnEditMadeWhileStoppedOutlivesADeletionOnTheOtherSide) {
  a_.start();
  b_.start();
  a_.wait_status("Idle");
  b_.wait_status("Idle");
  write_file(a_.file("Docs/report.txt"), "base");
  wait_remote([](const Tree& t) { return t.count("Docs/report.txt") == 1; }, "the base version");
  b_.sync_now();
  ASSERT_EQ(read_file(b_.file("Docs/report.txt")), "base");

  // B is stopped for its edit and for A's deletion, so on starting it meets both at once: a
  // changed local file and a file gone from the service.
  b_.stop();
  write_file(b_.file("Docs/report.txt"), "edited in B while it was stopped");
  std::filesystem::remove(a_.file("Docs/report.txt"));
  wait_remote([](const Tree& t) { return t.empty(); }, "A's deletion");
  b_.start();
  b_.wait_status("Idle");

  converge();
  EXPECT_EQ(remote_tree(), (Tree{{"Docs/report.txt", "edited in B while it was stopped"}}));
  EXPECT_EQ(a_.tree(), remote_tree());
  // Neither side may have put the file in its trash on the way, which a check of the final trees
  // alone would not show.
  for (SyncClient* client : {&a_, &b_}) {
    EXPECT_FALSE(std::filesystem::exists(trash(*client, "Docs")));
  }
}

TEST_F(TwoClients, AFolderReplacedByAFileIsAFileInB) {
  a_.start();
  b_.start();
  a_.wait_status("Idle");
  b_.wait_status("Idle");
  write_file(a_.file("X/one.txt"), "one");
  write_file(a_.file("X/sub/two.txt"), "two");
  wait_remote([](const Tree& t) { return t.size() == 2; }, "the folder's files");
  b_.sync_now();
  ASSERT_EQ(b_.tree().size(), 2u);

  // The same path turns from a folder into a file, so B must clear the folder's files before it
  // can write the new one.
  std::filesystem::remove_all(a_.file("X"));
  write_file(a_.file("X"), "now a file");
  wait_remote([](const Tree& t) { return t == Tree{{"X", "now a file"}}; }, "the file");
  b_.sync_now();

  converge();
  EXPECT_EQ(b_.tree(), (Tree{{"X", "now a file"}}));
  // Checked on disk as well, since the tree only maps names to bytes.
  EXPECT_TRUE(std::filesystem::is_regular_file(b_.file("X")));
}

TEST_F(TwoClients, RestartInTheMiddleOfAPassLosesNothing) {
  for (int i = 0; i < 120; ++i) {
    // Length and letter vary with the index, so no two files are alike: file 27 is 2027 times "b".
    write_file(a_.file("batch/f" + std::to_string(i) + ".txt"),
               std::string(2000 + i, 'a' + i % 26));
  }
  a_.start();
  a_.wait_status("Idle");
  ASSERT_EQ(remote_tree().size(), 120u);
  // Slow B's downloads so that the crash finds its pass in the middle.
  server_->add_fault([&] {
    auto rule = testing::fault("GET", testing::kStoragePathPrefix);
    // The rule covers 60 requests, half as many as there are files.
    rule.times = 60;
    rule.delay_ms = 30;
    return rule;
  }());

  b_.start();
  // Twenty files on disk show that downloading has begun but is far from done.
  b_.wait_until([&] { return b_.tree().size() >= 20; }, "B's pass to be under way");
  b_.crash();
  // If all 120 files were already there, the crash would have missed the pass and the rest would
  // prove nothing.
  ASSERT_LT(b_.tree().size(), 120u);
  b_.start();
  b_.wait_status("Idle");

  converge();
  EXPECT_EQ(b_.tree().size(), 120u);
}

TEST_F(TwoClients, BurstOfSmallFilesWhileBothRun) {
  a_.start();
  b_.start();
  a_.wait_status("Idle");
  b_.wait_status("Idle");

  Tree expected;
  for (int i = 0; i < 100; ++i) {
    const std::string key = "burst/n" + std::to_string(i) + ".txt";
    expected[key] = "small file " + std::to_string(i);
    write_file(a_.file(key), expected[key]);
  }
  // No pass is requested from A, so the burst has to be picked up while A is running. Comparing
  // the whole tree catches a missed file as well as wrong contents.
  wait_remote([&](const Tree& t) { return t == expected; }, "A's watcher to upload the burst");

  converge();
  EXPECT_EQ(b_.tree(), expected);
}

TEST_F(TwoClients, LargeFolderPresentAtStartConvergesThroughTheInitialPass) {
  Tree expected;
  for (int i = 0; i < 2000; ++i) {
    // Spreads the files over 20 folders of 100 each; number 45 becomes "d5/file45.txt".
    const std::string key = "d" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".txt";
    expected[key] = "contents of " + key;
    write_file(a_.file(key), expected[key]);
  }
  a_.start();
  // The service is compared right after "Idle", with no sync_now() or converge(), so the initial
  // pass alone must have uploaded everything.
  a_.wait_status("Idle");
  EXPECT_EQ(remote_tree(), expected);

  // B starts with an empty folder once the service is complete, so its own initial pass has to
  // download all 2000 files.
  b_.start();
  b_.wait_status("Idle");
  EXPECT_EQ(b_.tree(), expected);
  // A must come through B's pass unchanged.
  EXPECT_EQ(a_.tree(), expected);
}

}  // namespace
}  // namespace vx
