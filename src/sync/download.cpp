#include "sync/download.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "crypto/checksum.h"
#include "log/log.h"
#include "platform/lossy_text.h"
#include "sync/conflict_copy.h"
#include "sync/file_facts.h"
#include "sync/file_name_parts.h"
#include "sync/remote_name.h"
#include "sync/transfer_failure.h"

namespace vx {
namespace {

std::string shown(const std::filesystem::path& path) {
  return platform::path_utf8_lossy(path);
}

std::string last_os_error() {
  return std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
}

// nothing: failed (logged and recorded) or given up after a failed refresh.
Task<std::optional<std::string>> request_download_url(SyncEngine& engine,
                                                      const SyncStateRecord& row) {
  auto url = co_await engine.api.get_download_url(*row.remote_id);
  if (!url && url.error().is_auth_error()) {
    if (!co_await engine.refresh_api_token()) {
      co_return std::nullopt;  // the row stays downloading
    }
    url = co_await engine.api.get_download_url(*row.remote_id);
  }
  if (!url) {
    log::warn(kSyncLog, "download url failed for {}: {}", row.relative_path, url.error().display());
    record_transfer_failure(engine, row.relative_path, row.status);
    co_return std::nullopt;
  }
  co_return std::move(url).value();
}

// True iff replacing `local` loses nothing of the user's: it is gone, it is
// still as the row recorded it, it is a placeholder never fetched, or it has
// just been kept as a conflict copy.
bool local_file_replaceable(SyncEngine& engine, const SyncStateRecord& row,
                            const std::filesystem::path& local) {
  if (!exists_no_follow(local) || (engine.cloud_filter && !row.is_hydrated)) {
    return true;
  }
  const auto facts = read_file_facts(local);
  if (facts && facts->size == row.local_size && facts->mtime == row.local_mtime) {
    return true;
  }
  return keep_local_version(engine, row.relative_path, local);
}

// Streams the body into `temp`; true iff every byte was written and flushed.
Task<bool> write_body(HttpResponse& response, const std::string& key,
                      const std::filesystem::path& temp, std::int64_t& bytes) {
  errno = 0;
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    log::warn(kSyncLog, "cannot create temp file {}: {}", shown(temp), last_os_error());
    co_return false;
  }
  for (;;) {
    auto chunk = co_await response.next_chunk();
    if (!chunk) {
      log::warn(kSyncLog, "download stream error for {}: {}", key,
                SyncError::network(chunk.error().display()).display());
      co_return false;
    }
    if (!chunk->has_value()) {
      break;
    }
    const std::string& piece = **chunk;
    errno = 0;
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!out) {
      log::warn(kSyncLog, "write failed for {}: {}", shown(temp), last_os_error());
      co_return false;
    }
    bytes += static_cast<std::int64_t>(piece.size());
  }
  errno = 0;
  out.flush();
  out.close();
  if (!out) {
    log::warn(kSyncLog, "flush failed for {}: {}", shown(temp), last_os_error());
    co_return false;
  }
  co_return true;
}

void record_synced(SyncEngine& engine, SyncStateRecord row, const std::filesystem::path& local,
                   std::int64_t bytes) {
  auto checksum = compute_checksum(local);
  const std::string sum = checksum ? std::move(checksum).value() : std::string();
  row.local_checksum = sum;
  row.remote_checksum = sum;
  row.local_mtime = mtime_seconds(local);
  row.local_size = bytes;
  row.error_count = 0;
  row.is_hydrated = true;
  row.status = SyncStatus::Synced;
  (void)engine.store.upsert(row);
}

}  // namespace

Task<void> download_file(SyncEngine& engine, SyncStateRecord row) {
  if (!row.remote_id) {
    co_return;
  }
  const std::string& key = row.relative_path;
  const auto local = local_path_for(engine.sync_folder, key);
  if (!local) {
    log::warn(kSyncLog, "refusing to download {:?}: {}", key, to_text(local.error()));
    (void)engine.store.increment_error(key);
    co_return;
  }
  co_await engine.send_status(EngineStatus::syncing(key));
  (void)engine.store.update_status(key, SyncStatus::Downloading);

  const auto url = co_await request_download_url(engine, row);
  if (!url) {
    co_return;
  }
  std::error_code ignored;
  std::filesystem::create_directories(local->parent_path(), ignored);

  auto response = co_await engine.api.download_from_storage(*url);
  if (!response) {
    log::warn(kSyncLog, "download failed for {}: {}", key, response.error().display());
    record_transfer_failure(engine, key, row.status);
    co_return;
  }

  const auto claim = engine.temp_paths.claim(temp_download_path(*local));
  const std::filesystem::path& temp = claim.path();
  std::int64_t bytes = 0;
  bool written = co_await write_body(*response, key, temp, bytes);
  if (written && !local_file_replaceable(engine, row, *local)) {
    std::filesystem::remove(temp, ignored);
    co_return;  // the warning and the error are recorded already
  }
  if (written) {
    std::error_code ec;
    std::filesystem::rename(temp, *local, ec);
    if (ec) {
      log::warn(kSyncLog, "rename failed {} -> {}: {}", shown(temp), shown(*local), ec.message());
      written = false;
    }
  }
  if (!written) {
    record_transfer_failure(engine, key, row.status);
    std::filesystem::remove(temp, ignored);
    co_return;
  }
  record_synced(engine, row, *local, bytes);
  log::info(kSyncLog, "downloaded: {}", key);
}

}  // namespace vx
