// File contents on disk: one file per blob under blobs/, written through a
// staging file so that a blob is either complete or absent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "crypto.h"

namespace vx::devserver {

class BlobWriter {
 public:
  BlobWriter(std::FILE* file, std::filesystem::path staging, std::filesystem::path target);
  ~BlobWriter();  // removes the staging file unless committed
  BlobWriter(const BlobWriter&) = delete;
  BlobWriter& operator=(const BlobWriter&) = delete;

  // False once a write has failed.
  bool write(const char* data, std::size_t size);
  std::int64_t size() const { return size_; }
  // REQUIRES: called once, before commit().
  std::string checksum() { return hash_.final_hex(); }
  // Moves the staged bytes into place; false on failure.
  bool commit();

 private:
  std::FILE* file_;
  std::filesystem::path staging_;
  std::filesystem::path target_;
  Sha256 hash_;
  std::int64_t size_ = 0;
  bool failed_ = false;
  bool committed_ = false;
};

// An open blob: its bytes stay readable even if the blob is removed meanwhile.
struct OpenBlob {
  std::shared_ptr<std::FILE> file;
  std::int64_t size = 0;
};

class BlobStore {
 public:
  // Creates blobs/ and staging/ below `root`; stale staging files are removed.
  explicit BlobStore(const std::filesystem::path& root);

  // Blob ids consist of [a-z0-9_] only; anything else never names a file.
  static bool is_valid_id(const std::string& blob_id);

  // Nothing when the staging file cannot be created.
  std::unique_ptr<BlobWriter> stage(const std::string& blob_id);
  std::optional<OpenBlob> open(const std::string& blob_id) const;
  void remove(const std::string& blob_id);

 private:
  std::filesystem::path blobs_;
  std::filesystem::path staging_;
};

}  // namespace vx::devserver
