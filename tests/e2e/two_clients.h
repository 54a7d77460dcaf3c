// Two clients of one account, on two folders, syncing through one
// devserver, with the service's files as a tree to compare against.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "e2e/sync_client.h"

namespace vx::testing {

using Tree = std::map<std::string, std::string>;

class TwoClients : public ::testing::Test {
 protected:
  // The service's files with their bytes. A file deleted between the
  // listing and the fetch of its bytes makes the admin call fail; the
  // listing is then taken again.
  Tree remote_tree() {
    for (int attempt = 0;; ++attempt) {
      try {
        Tree tree;
        for (const auto& file : server_->list_files(kDemoEmail, true)) {
          tree[file.file_name] = file.bytes.value_or("");
        }
        return tree;
      } catch (const DevServerError&) {
        if (attempt == 20) {
          throw;
        }
      }
    }
  }
  void wait_remote(const std::function<bool(const Tree&)>& done, const std::string& what) {
    a_.wait_until([&] { return done(remote_tree()); }, what);
    b_.drain();
  }
  // Full passes on both sides until both folders equal the service's files.
  void converge() {
    for (int round = 0; round < 5; ++round) {
      a_.sync_now();
      b_.sync_now();
      if (a_.tree() == remote_tree() && b_.tree() == remote_tree()) {
        return;
      }
    }
    EXPECT_EQ(a_.tree(), remote_tree());
    EXPECT_EQ(b_.tree(), remote_tree());
  }
  std::filesystem::path trash(SyncClient& client, const std::string& key) {
    return client.folder() / ".vellumox-trash" / key;
  }

  std::unique_ptr<DevServer> server_ = DevServer::start();
  SyncClient a_{*server_, "a"};
  SyncClient b_{*server_, "b"};
};

}  // namespace vx::testing
