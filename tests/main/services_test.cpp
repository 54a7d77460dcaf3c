// The services start-up runs beside the tray, signed in to a real devserver,
// and their end: once stopped, no thread they started is left.
#include "main/services.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
#endif

#include <chrono>
#include <set>
#include <thread>

#include "auth/credential_store.h"
#include "clock/clock.h"
#include "platform/sim/memory_secret_store.h"
#include "platform/sim/recording_launcher.h"
#include "support/devserver.h"
#include "sync/sync_test_files.h"

namespace vx {
namespace {

std::set<std::string> threads_of_this_process() {
  std::set<std::string> ids;
#ifdef _WIN32
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
      ids.insert(std::to_string(entry.th32ThreadID));
    }
  }
  CloseHandle(snapshot);
#else
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(task.path().filename().string());
  }
#endif
  return ids;
}

TEST(Services, StoppingThemEndsEveryThreadTheyStarted) {
  const auto server = testing::DevServer::start();
  testing::TempFolder dir;
  auto store = StateStore::open(dir.path() / "sync.db");
  ASSERT_TRUE(store.ok() && store->migrate().ok());
  Config config;
  config.sync_folder = dir.path() / "Vellumox";
  std::filesystem::create_directories(config.sync_folder);
  config.api_url = server->api_url();
  config.web_url = server->origin();
  testing::write_file(config.sync_folder / "a.txt", "synced before the quit");

  auto secrets = std::make_shared<platform::MemorySecretStore>();
  const auto tokens = server->issue_tokens(testing::kDemoEmail);
  ASSERT_TRUE(auth::CredentialStore(secrets)
                  .save({tokens.access_token,
                         tokens.refresh_token,
                         unix_seconds(SystemClock()) + 900,
                         unix_seconds(SystemClock()) + 86400,
                         {"demo", testing::kDemoEmail, testing::kDemoName, {}, {}}})
                  .ok());

  // ThreadSanitizer's runtime starts a thread of its own at the process's
  // first thread creation; let that happen before counting.
  std::thread([] {}).join();
  const auto before = threads_of_this_process();
  {
    auto services =
        start_services(config, *store,
                       {secrets, std::make_shared<platform::RecordingLauncher>(),
                        cloud_provider::system_provider_platform("/usr/bin/vellumox-sync"),
                        vfs::system_drive_platform()});
    ASSERT_TRUE(services.ok()) << services.error().message;
    ASSERT_TRUE(services->user.has_value());
    // Running: the initial pass has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool idle = false;
    while (!idle && std::chrono::steady_clock::now() < deadline) {
      while (auto status = services->status.try_receive()) {
        idle = idle || status->kind == EngineStatus::Kind::Idle;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(idle);
    EXPECT_GT(threads_of_this_process().size(), before.size());
    EXPECT_EQ(server->list_files(testing::kDemoEmail).size(), 1u);

    stop_services(*services);
  }
#ifdef _WIN32
  // The system's thread pool, on which WinHTTP's asynchronous calls run,
  // ends its idle workers on its own schedule, not ours.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (threads_of_this_process() != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
#endif
  EXPECT_EQ(threads_of_this_process(), before);
}

}  // namespace
}  // namespace vx
