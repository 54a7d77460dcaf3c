/*
 * Keeps each blob as one file and moves it into place by rename. stage() opens a staging file
 * under a random name and hands it to a BlobWriter, which hashes the bytes as write() stores them
 * and publishes the file in commit(). A writer destroyed without a successful commit() deletes its
 * staging file. open() and remove() work on published blobs, and a malformed id is turned away
 * before a path is built from it.
 */
#include "blob_store.h"

#include <sys/stat.h>

#include <algorithm>

namespace vx::devserver {

BlobWriter::BlobWriter(std::FILE* file, std::filesystem::path staging, std::filesystem::path target)
    : file_(file), staging_(std::move(staging)), target_(std::move(target)) {}

BlobWriter::~BlobWriter() {
  if (file_ != nullptr)
    std::fclose(file_);
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(staging_, ignored);
  }
}

bool BlobWriter::write(const char* data, std::size_t size) {
  if (failed_)
    return false;
  if (std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    return false;
  }
  hash_.update(data, size);
  size_ += static_cast<std::int64_t>(size);
  return true;
}

bool BlobWriter::commit() {
  // fclose flushes what stdio still buffers, so a full disk may show only here; its result must be
  // checked before the rename publishes the bytes. Clearing file_ keeps the destructor from
  // closing it twice.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed)
    return false;
  std::error_code error;
  std::filesystem::rename(staging_, target_, error);
  committed_ = !error;
  return committed_;
}

BlobStore::BlobStore(const std::filesystem::path& root)
    : blobs_(root / "blobs"), staging_(root / "staging") {
  std::filesystem::create_directories(blobs_);
  std::error_code ignored;
  std::filesystem::remove_all(staging_, ignored);
  std::filesystem::create_directories(staging_);
}

bool BlobStore::is_valid_id(const std::string& blob_id) {
  // Without "/" or "." an id cannot lead out of blobs/.
  return !blob_id.empty() && blob_id.size() <= 64 &&
         std::all_of(blob_id.begin(), blob_id.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
         });
}

std::unique_ptr<BlobWriter> BlobStore::stage(const std::string& blob_id) {
  if (!is_valid_id(blob_id))
    return nullptr;
  auto staging = staging_ / (blob_id + "." + random_hex(6) + ".part");
  // "x" makes fopen fail if the name exists, so two writers never share a staging file.
  std::FILE* file = std::fopen(staging.c_str(), "wbx");
  if (file == nullptr)
    return nullptr;
  return std::make_unique<BlobWriter>(file, std::move(staging), blobs_ / blob_id);
}

std::optional<OpenBlob> BlobStore::open(const std::string& blob_id) const {
  if (!is_valid_id(blob_id))
    return std::nullopt;
  std::FILE* raw = std::fopen((blobs_ / blob_id).c_str(), "rb");
  if (raw == nullptr)
    return std::nullopt;
  std::shared_ptr<std::FILE> file(raw, [](std::FILE* f) { std::fclose(f); });
  struct stat info {};
  if (::fstat(::fileno(raw), &info) != 0)
    return std::nullopt;
  return OpenBlob{std::move(file), static_cast<std::int64_t>(info.st_size)};
}

void BlobStore::remove(const std::string& blob_id) {
  if (!is_valid_id(blob_id))
    return;
  std::error_code ignored;
  std::filesystem::remove(blobs_ / blob_id, ignored);
}

}  // namespace vx::devserver
