// A stand-in for cldapi.dll: a Cloud Filter function table that records
// every call, checks the sizes and ranges the platform insists on, and
// raises callbacks on threads of its own as the platform's pool does. Sync
// roots, placeholders and their hydration are kept on the real disk, so
// unregistering removes the placeholders that hold no data, as the platform
// does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud_filter/cloud_filter_table.h"

namespace vx::platform::sim {

// One callback to raise: the file it is about and its parameters.
struct FakeCallback {
  std::filesystem::path path{};  // full path
  std::string identity{};
  std::int64_t file_size = 0;
  std::int64_t offset = 0;  // FETCH_DATA / VALIDATE_DATA
  std::int64_t length = 0;
  std::uint32_t flags = 0;
  std::filesystem::path target{};  // NOTIFY_RENAME
};

// One CfExecute call as the fake received it.
struct FakeOperation {
  cf::CF_OPERATION_TYPE type = 0;
  std::int64_t connection_key = 0;
  std::int64_t transfer_key = 0;
  std::int64_t request_key = 0;
  std::uint32_t status = 0;
  std::uint32_t flags = 0;
  std::int64_t offset = 0;  // TRANSFER_DATA, ACK_DATA
  std::int64_t length = 0;
  std::string data;                     // TRANSFER_DATA with success
  std::vector<std::string> names;       // TRANSFER_PLACEHOLDERS, UTF-8
  std::vector<std::string> identities;  // one per name
  std::vector<std::int64_t> sizes;      // one per name
  std::vector<std::uint32_t> entry_flags;
  std::int64_t total_count = 0;
  // The fake's answer: 0, or why the platform would refuse the call.
  std::int32_t result = 0;
};

// What CfRegisterSyncRoot was given for one root.
struct FakeRegistration {
  std::string provider_name;
  std::string provider_version;
  std::string identity;
  std::uint16_t hydration = 0;
  std::uint16_t hydration_modifier = 0;
  std::uint16_t population = 0;
  std::uint16_t population_modifier = 0;
  std::uint32_t in_sync = 0;
  std::uint32_t flags = 0;
};

struct FakeProgress {
  std::int64_t transfer_key = 0;
  std::int64_t total = 0;
  std::int64_t completed = 0;
};

class FakeCloudFilter {
 public:
  // The fake's own failure code where the real one is not ours to know.
  static constexpr std::int32_t kRefused = static_cast<std::int32_t>(0x80004005);
  static constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057);

  // Becomes the one fake the table's functions reach.
  // REQUIRES: no other FakeCloudFilter exists.
  FakeCloudFilter();
  // Waits for the callbacks it raised.
  ~FakeCloudFilter();
  FakeCloudFilter(const FakeCloudFilter&) = delete;
  FakeCloudFilter& operator=(const FakeCloudFilter&) = delete;

  const cf::CloudFilterTable& table() const { return table_; }

  // Makes every later call of `function` (e.g. "CfConnectSyncRoot") fail.
  void fail(const std::string& function, std::int32_t hresult);

  // Raises `type` on a new thread and returns at once. False (and nothing
  // raised) while no sync root is connected.
  bool fire(cf::CF_CALLBACK_TYPE type, FakeCallback callback);
  // Returns once every raised callback has returned.
  void wait_idle();
  int running() const;

  bool connected() const;
  std::filesystem::path connected_root() const;
  std::uint32_t connect_flags() const;
  // The callback types registered at connection, in table order.
  std::vector<cf::CF_CALLBACK_TYPE> registered_callbacks() const;
  bool registered(const std::filesystem::path& root) const;
  std::optional<FakeRegistration> registration(const std::filesystem::path& root) const;

  std::vector<FakeOperation> operations() const;
  std::vector<FakeProgress> progress() const;
  // Files another program holds open exclusively: opening them fails.
  void lock_file(const std::filesystem::path& file);
  // Handles opened and not yet closed.
  int open_handles() const;
  // Calls by function name, in order.
  std::vector<std::string> calls() const;

  // Placeholders the fake made on disk, and which of them hold all their data.
  std::set<std::filesystem::path> placeholders() const;
  bool hydrated(const std::filesystem::path& file) const;
  // Records `file` (which must exist on disk) as a placeholder, holding all
  // its data or none.
  void add_placeholder(const std::filesystem::path& file, std::int64_t size, bool hydrated);

  // The table's entry points reach these.
  std::int32_t register_sync_root(const cf::CfChar* path, const cf::CF_SYNC_REGISTRATION* reg,
                                  const cf::CF_SYNC_POLICIES* policies, std::uint32_t flags);
  std::int32_t unregister_sync_root(const cf::CfChar* path);
  std::int32_t connect(const cf::CfChar* path, const cf::CF_CALLBACK_REGISTRATION* callbacks,
                       const void* context, std::uint32_t flags, cf::CF_CONNECTION_KEY* key);
  std::int32_t disconnect(cf::CF_CONNECTION_KEY key);
  std::int32_t execute(const cf::CF_OPERATION_INFO* info, cf::CF_OPERATION_PARAMETERS* params);
  std::int32_t report_progress(cf::CF_CONNECTION_KEY connection, cf::CF_TRANSFER_KEY transfer,
                               std::int64_t total, std::int64_t completed);
  std::int32_t open_with_oplock(const cf::CfChar* path, std::uint32_t flags, cf::CfHandle* handle);
  std::int32_t convert(cf::CfHandle handle, std::uint32_t flags);
  void close(cf::CfHandle handle);
  std::int32_t get_sync_root_info(const cf::CfChar* path, std::uint32_t info_class, void* buffer,
                                  std::uint32_t length, std::uint32_t* returned);

 private:
  struct Raised {
    std::int64_t transfer_key = 0;
    std::filesystem::path path;
    std::int64_t file_size = 0;
  };

  std::optional<std::int32_t> failure_of(const std::string& function);
  std::int32_t check_transfer(const Raised& raised, const cf::CF_OPERATION_PARAMETERS& params);
  void apply_placeholders(const Raised& raised, const FakeOperation& op);
  void apply_transfer(const Raised& raised, const FakeOperation& op);

  cf::CloudFilterTable table_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::int32_t> failures_;
  std::vector<std::string> calls_;
  std::map<std::filesystem::path, FakeRegistration> roots_;
  std::optional<std::filesystem::path> connected_root_;
  std::vector<cf::CF_CALLBACK_REGISTRATION> callbacks_;
  const void* context_ = nullptr;
  std::uint32_t connect_flags_ = 0;
  std::int64_t connection_key_ = 0;
  std::int64_t next_key_ = 0x7000;
  std::map<std::int64_t, Raised> in_flight_;  // by transfer key
  std::vector<std::thread> threads_;
  int running_ = 0;
  std::vector<FakeOperation> operations_;
  std::vector<FakeProgress> progress_;
  std::map<std::filesystem::path, std::int64_t> placeholders_;  // path -> logical size
  std::set<std::filesystem::path> hydrated_;
  std::set<std::filesystem::path> locked_;
  std::map<std::intptr_t, std::filesystem::path> handles_;
};

}  // namespace vx::platform::sim
