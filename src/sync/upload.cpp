#include "sync/upload.h"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

#include "db/write_warning.h"
#include "log/log.h"
#include "sync/file_facts.h"
#include "sync/media_type.h"
#include "sync/remote_name.h"
#include "sync/retry_policy.h"
#include "sync/transfer_failure.h"
#include "sync/with_session.h"

namespace vx {
namespace {

void write_success_row(SyncEngine& engine, SyncStateRecord row, const std::string& file_id) {
  row.remote_id = file_id;
  row.remote_checksum = row.local_checksum;
  row.status = SyncStatus::Synced;
  forget_failures(row);
  row.is_hydrated = true;
  warn_if_unwritten(engine.store.upsert(row), log::kSync, "the upload", row.relative_path);
}

}  // namespace

Task<void> upload_file(SyncEngine& engine, SyncStateRecord row) {
  const std::string& key = row.relative_path;
  const SyncStatus retry_as = row.status;
  const auto place = local_path_for(engine.sync_folder, key);
  if (!place) {
    record_transfer_failure(engine, key, retry_as, Failure::Name,
                            fmt::format("cannot upload {}: {}", key, to_text(place.error())));
    co_return;
  }
  const std::filesystem::path& path = *place;
  if (!exists_no_follow(path)) {
    warn_if_unwritten(engine.store.remove(key), log::kSync, "the vanished file", key);
    co_return;
  }
  co_await engine.send_status(EngineStatus::syncing(key));
  warn_if_unwritten(engine.store.update_status(key, SyncStatus::Uploading), log::kSync,
                    "the upload's start", key);
  const std::string media_type = media_type_for(key);

  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    record_transfer_failure(engine, key, retry_as, Failure::Unreadable,
                            fmt::format("cannot stat {}: {}", key, ec.message()));
    co_return;
  }

  auto registered = co_await with_session(engine, [&] {
    return engine.api.upload_init(key, static_cast<std::int64_t>(size), media_type,
                                  row.local_checksum);
  });
  if (!registered) {
    co_return;  // signed out: the row stays uploading until the next sign-in
  }
  auto& init = *registered;
  if (!init) {
    record_transfer_failure(
        engine, key, retry_as, init.error(),
        fmt::format("upload init failed for {}: {}", key, init.error().display()));
    co_return;
  }

  if (init->upload_url.empty()) {
    write_success_row(engine, row, init->file_id);
    log::info(log::kSync, "skipped upload (dedup): {}", key);
    co_return;
  }

  errno = 0;
  auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!file->is_open()) {
    const std::error_code open_error(errno != 0 ? errno : EIO, std::generic_category());
    record_transfer_failure(engine, key, retry_as, Failure::Unreadable,
                            fmt::format("cannot open {}: {}", key, open_error.message()));
    co_return;
  }

  auto sent = co_await engine.api.upload_to_storage(init->upload_url, std::move(file), size);
  if (!sent) {
    record_transfer_failure(engine, key, retry_as, sent.error(),
                            fmt::format("upload failed for {}: {}", key, sent.error().display()));
    co_return;
  }

  auto completed = co_await engine.api.complete_upload(init->file_id);
  if (!completed) {
    record_transfer_failure(
        engine, key, retry_as, completed.error(),
        fmt::format("upload complete failed for {}: {}", key, completed.error().display()));
    co_return;
  }

  write_success_row(engine, row, init->file_id);
  log::info(log::kSync, "uploaded: {}", key);
}

}  // namespace vx
