#include "sync/upload.h"

#include <fmt/format.h>

#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "db/write_warning.h"
#include "log/log.h"
#include "sync/file_facts.h"
#include "sync/local_place.h"
#include "sync/media_type.h"
#include "sync/opened_file_stream.h"
#include "sync/remote_name.h"
#include "sync/retry_policy.h"
#include "sync/transfer_failure.h"
#include "sync/windowed_deletions.h"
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

// The row's file, reached and opened without following a link anywhere
// below the sync folder; or why not.
Result<platform::OpenedFile, std::string> open_for_upload(SyncEngine& engine,
                                                          const std::string& key) {
  auto place = open_local_place(engine.sync_folder, key, /*create_folders=*/false);
  if (!place) {
    return err(place_failure_text(place.error()));
  }
  auto file = place->folder.open_file(place->name);
  if (!file) {
    if (is_link_in_the_way(file.error())) {
      return err(std::string("it is a symbolic link"));
    }
    return err(file.error().message());
  }
  return std::move(file).value();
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
    // Deleted (or renamed away) before its turn: the deletion rules decide,
    // so that a version the service holds is deleted there too.
    // Named first: GCC 12 rejects a braced list in a co_await's arguments.
    std::vector<std::string> gone{key};
    co_await note_gone_paths(engine, std::move(gone), {});
    co_return;
  }
  co_await engine.send_status(EngineStatus::syncing(key));
  warn_if_unwritten(engine.store.update_status(key, SyncStatus::Uploading), log::kSync,
                    "the upload's start", key);
  const std::string media_type = media_type_for(key);

  // The size and the bytes come from one open file: a link put in its
  // place, or in place of a folder above it, is never read through.
  auto opened = open_for_upload(engine, key);
  if (!opened) {
    record_transfer_failure(engine, key, retry_as, Failure::Unreadable,
                            fmt::format("cannot open {}: {}", key, opened.error()));
    co_return;
  }
  const auto facts = opened->metadata();
  if (!facts) {
    record_transfer_failure(engine, key, retry_as, Failure::Unreadable,
                            fmt::format("cannot stat {}: {}", key, facts.error().message()));
    co_return;
  }
  const auto size = static_cast<std::uint64_t>(facts->size);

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

  auto sent = co_await engine.api.upload_to_storage(init->upload_url,
                                                    stream_of(std::move(opened).value()), size);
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
