// The service calls the filter callbacks make. Each call blocks the calling
// (platform) thread until the service has answered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/records.h"
#include "error/sync_error.h"

namespace vx::cloud_provider {

// The body of one download, read piece by piece so that memory never grows
// with the file. Used from one thread at a time.
class RemoteDownload {
 public:
  virtual ~RemoteDownload() = default;

  // The body's length, when the service announced it.
  virtual std::optional<std::int64_t> content_length() const = 0;
  // The next piece of the body; nothing at its end.
  virtual SyncResult<std::optional<std::string>> next_chunk() = 0;
};

// Safe to use from many threads at once.
class RemoteFiles {
 public:
  virtual ~RemoteFiles() = default;

  virtual SyncResult<DeltaResponse> get_delta(const std::string& cursor) = 0;
  virtual SyncResult<std::string> get_download_url(const std::string& file_id) = 0;
  // Starts the download of a pre-signed address; fails on a status outside
  // 200..299.
  virtual SyncResult<std::unique_ptr<RemoteDownload>> download_from_storage(
      const std::string& url) = 0;
  virtual SyncResult<void> delete_file(const std::string& file_id) = 0;
};

}  // namespace vx::cloud_provider
