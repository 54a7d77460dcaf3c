// Cloud Files: a connected sync root, the callbacks the platform raises for
// it, and the answers a provider sends back. The platform decodes its own
// flag words into the named fields below; no OS type appears here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// Completion statuses (NTSTATUS) of the answers.
inline constexpr std::uint32_t kCloudStatusSuccess = 0;
inline constexpr std::uint32_t kCloudStatusNotSupported = 0xC000CF0A;
inline constexpr std::uint32_t kCloudStatusInvalidRequest = 0xC000CF0B;
inline constexpr std::uint32_t kCloudStatusNetworkUnavailable = 0xC000CF11;

// The largest file identity the platform stores with a placeholder.
inline constexpr std::size_t kMaxFileIdentityBytes = 4096;

// The file a callback is about.
struct CloudFileRequest {
  std::filesystem::path path;  // full path: the volume name joined with the normalized path
  std::vector<std::uint8_t> file_identity;  // as given at creation; empty when none
  std::int64_t file_size = 0;               // the placeholder's logical size
};

struct FetchDataParams {
  std::int64_t required_offset = 0;
  std::int64_t required_length = 0;
  bool recovery = false;  // resumes a hydration that was interrupted
};

struct DeleteParams {
  bool is_directory = false;
  bool is_undelete = false;
};

struct RenameParams {
  std::filesystem::path target_path;  // full path, like CloudFileRequest::path
  bool is_directory = false;
  bool source_in_scope = false;
  bool target_in_scope = false;
};

// One placeholder to create inside the directory being listed.
struct PlaceholderCreateInfo {
  std::string name;  // a single path component, UTF-8
  std::vector<std::uint8_t> file_identity;
  std::int64_t file_size = 0;
  std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits
  std::int64_t creation_time = 0;
  std::int64_t last_access_time = 0;
  std::int64_t last_write_time = 0;
  std::int64_t change_time = 0;
  bool mark_in_sync = false;
  bool supersede = false;
};

inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

// The answers available to one callback, bound to its connection and
// transfer. A failed answer is an error; the callback then decides what to
// send instead. Used only on the callback's own thread.
class CloudFileTicket {
 public:
  virtual ~CloudFileTicket() = default;

  // Transfers `data` as the file's bytes at [offset, offset + length).
  // REQUIRES: status == kCloudStatusSuccess implies data.size() == length;
  //           otherwise `data` is empty and the range is the one refused.
  [[nodiscard]] virtual Result<void, OsError> transfer_data(std::int64_t offset,
                                                            std::int64_t length,
                                                            std::span<const char> data,
                                                            std::uint32_t status) = 0;
  // Shows the hydration's progress to the user.
  [[nodiscard]] virtual Result<void, OsError> report_progress(std::int64_t total,
                                                              std::int64_t completed) = 0;
  // Creates `placeholders` in the listed directory; `total_count` is the
  // number the listing will hold from this provider.
  [[nodiscard]] virtual Result<void, OsError> transfer_placeholders(
      std::span<const PlaceholderCreateInfo> placeholders, std::int64_t total_count,
      bool disable_on_demand_population, std::uint32_t status) = 0;
  [[nodiscard]] virtual Result<void, OsError> ack_data(std::uint32_t status) = 0;
  // Approves or refuses a dehydration; never sets a new identity.
  [[nodiscard]] virtual Result<void, OsError> ack_dehydrate(std::uint32_t status) = 0;
  [[nodiscard]] virtual Result<void, OsError> ack_delete(std::uint32_t status) = 0;
  [[nodiscard]] virtual Result<void, OsError> ack_rename(std::uint32_t status) = 0;
};

// What a provider does when the platform calls. Calls arrive concurrently
// on platform threads; a call that receives a ticket must answer through it
// before it returns. Implementations never throw.
class CloudFilesHandler {
 public:
  virtual ~CloudFilesHandler() = default;

  virtual void fetch_data(const CloudFileRequest& request, const FetchDataParams& params,
                          CloudFileTicket& ticket) = 0;
  virtual void validate_data(const CloudFileRequest& request, CloudFileTicket& ticket) = 0;
  virtual void cancel_fetch_data(const CloudFileRequest& request) = 0;
  virtual void fetch_placeholders(const CloudFileRequest& request, CloudFileTicket& ticket) = 0;
  virtual void cancel_fetch_placeholders(const CloudFileRequest& request) = 0;
  virtual void opened(const CloudFileRequest& request) = 0;
  virtual void closed(const CloudFileRequest& request) = 0;
  virtual void dehydrate(const CloudFileRequest& request, CloudFileTicket& ticket) = 0;
  virtual void dehydrated(const CloudFileRequest& request) = 0;
  // The platform's "delete" callback (a C++ keyword, hence the name).
  virtual void remove(const CloudFileRequest& request, const DeleteParams& params,
                      CloudFileTicket& ticket) = 0;
  virtual void deleted(const CloudFileRequest& request) = 0;
  virtual void rename(const CloudFileRequest& request, const RenameParams& params,
                      CloudFileTicket& ticket) = 0;
  // `request.path` is the file's new path.
  virtual void renamed(const CloudFileRequest& request) = 0;
};

struct ConnectFlags {
  bool require_process_info = false;
  bool require_full_file_path = false;
};

using ConnectionKey = std::int64_t;

// Safe to use from any thread.
class CloudFiles {
 public:
  virtual ~CloudFiles() = default;

  // Connects `handler` to the registered sync root at `sync_root`. The
  // platform keeps a reference to `handler` until disconnect returns, and
  // raises callbacks only in between.
  [[nodiscard]] virtual Result<ConnectionKey, OsError> connect_sync_root(
      const std::filesystem::path& sync_root, std::shared_ptr<CloudFilesHandler> handler,
      ConnectFlags flags) = 0;
  // Postcondition on success: no callback runs or starts any more.
  [[nodiscard]] virtual Result<void, OsError> disconnect_sync_root(ConnectionKey key) = 0;
};

// The system's Cloud Files (Linux: none; every call fails).
std::shared_ptr<CloudFiles> make_system_cloud_files();

}  // namespace vx::platform
