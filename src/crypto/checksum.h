// The content checksum that decides whether a file changed: SHA-256 of the
// bytes as 64 lower-case hexadecimal characters.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/sync_error.h"

namespace vx {

// Streams the file through one 64 KiB buffer, so memory does not grow with
// its size. The only failure is Io with the path and the system's error text
// (missing, unreadable, a folder). The file is closed on every path out.
SyncResult<std::string> compute_checksum(const std::filesystem::path& path);

// The same checksum of bytes handed over piece by piece, for bytes that are
// being written (a download) rather than read back.
class ChecksumStream {
 public:
  ChecksumStream();
  ~ChecksumStream();
  ChecksumStream(const ChecksumStream&) = delete;
  ChecksumStream& operator=(const ChecksumStream&) = delete;

  void update(std::string_view bytes);
  // The checksum of every byte given so far; nothing when the digest failed.
  // REQUIRES: called once, after the last update.
  std::optional<std::string> finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace vx
