#include "sync/download.h"

#include <fmt/format.h>

#include <system_error>

#include "crypto/checksum.h"
#include "db/write_warning.h"
#include "log/log.h"
#include "sync/conflict_copy.h"
#include "sync/file_facts.h"
#include "sync/file_name_parts.h"
#include "sync/local_place.h"
#include "sync/remote_classify.h"
#include "sync/remote_name.h"
#include "sync/retry_policy.h"
#include "sync/transfer_failure.h"
#include "sync/with_session.h"
#include "text/path_text.h"

namespace vx {
namespace {

std::string shown(const std::filesystem::path& path) {
  return path_utf8_lossy(path);
}

// What was written to the temporary file: its checksum and its facts as
// the open handle saw them.
struct WrittenFile {
  std::string checksum;
  platform::FileMetadata metadata;
};

// nothing: failed (logged and recorded) or given up after a failed refresh.
Task<std::optional<std::string>> request_download_url(SyncEngine& engine,
                                                      const SyncStateRecord& row) {
  auto url =
      co_await with_session(engine, [&] { return engine.api.get_download_url(*row.remote_id); });
  if (!url) {
    co_return std::nullopt;  // the row stays downloading
  }
  if (!*url) {
    record_transfer_failure(
        engine, row.relative_path, row.status, url->error(),
        fmt::format("download url failed for {}: {}", row.relative_path, url->error().display()));
    co_return std::nullopt;
  }
  co_return std::move(*url).value();
}

// The folder of the row's file, created where missing, never through a
// link; nothing (logged and recorded) when that is impossible or a folder
// holding a file stands where the file belongs. A folder holding no file
// (what a file that replaced a folder elsewhere meets) goes.
std::optional<LocalPlace> prepare_place(SyncEngine& engine, const SyncStateRecord& row,
                                        const std::filesystem::path& local) {
  auto place = open_local_place(engine.sync_folder, row.relative_path, /*create_folders=*/true);
  if (!place) {
    record_transfer_failure(engine, row.relative_path, row.status, Failure::Local,
                            fmt::format("refusing to download {}: {}", shown(local),
                                        place_failure_text(place.error())));
    return std::nullopt;
  }
  const auto entry = place->folder.entry(place->name);
  if (entry && entry->kind == platform::EntryKind::Folder) {
    if (place->folder.remove_empty_folder(place->name)) {
      log::info(log::kSync, "removed empty folder {} for the file of that name", shown(local));
      return std::move(place).value();
    }
    record_transfer_failure(engine, row.relative_path, row.status, Failure::Local,
                            fmt::format("cannot download {}: a folder has its name", shown(local)));
    return std::nullopt;
  }
  return std::move(place).value();
}

// True iff replacing the file at `place` with the downloaded bytes
// (`downloaded`, their checksum) loses nothing of the user's: it is gone,
// it is still what the row recorded and the service has had it, it holds
// those very bytes, it is a placeholder never fetched, or it has just been
// kept as a conflict copy.
Task<bool> local_file_replaceable(SyncEngine& engine, const SyncStateRecord& row,
                                  const LocalPlace& place, const std::string& downloaded) {
  const auto entry = place.folder.entry(place.name);
  if (entry && entry->kind == platform::EntryKind::Missing) {
    co_return true;
  }
  if (entry && entry->kind == platform::EntryKind::File) {
    if ((engine.cloud_filter && !row.is_hydrated) || unchanged_since_row(entry->metadata, row)) {
      co_return true;
    }
    // Saved again without a change, or the same bytes made here and there.
    const auto current =
        co_await current_checksum(engine.file_work, row, place.path, entry->metadata);
    if (current && (*current == downloaded ||
                    (*current == row.local_checksum && !holds_unsent_local_content(row)))) {
      co_return true;
    }
  }
  co_return keep_local_version(engine, row.relative_path, place);
}

// Streams the body into `file`, hashing it on the way; the checksum and
// facts of what was written, or nothing (logged) when a byte went missing.
Task<std::optional<WrittenFile>> write_body(HttpResponse& response, const std::string& key,
                                            platform::NewFile file,
                                            const std::filesystem::path& temp) {
  ChecksumStream checksum;
  for (;;) {
    auto chunk = co_await response.next_chunk();
    if (!chunk) {
      log::warn(log::kSync, "download stream error for {}: {}", key,
                SyncError::network(chunk.error().display()).display());
      co_return std::nullopt;
    }
    if (!chunk->has_value()) {
      break;
    }
    const std::string& piece = **chunk;
    if (auto written = file.write(piece); !written) {
      log::warn(log::kSync, "write failed for {}: {}", shown(temp), written.error().message());
      co_return std::nullopt;
    }
    checksum.update(piece);
    response.recycle(std::move(**chunk));
  }
  auto metadata = file.close();
  if (!metadata) {
    log::warn(log::kSync, "flush failed for {}: {}", shown(temp), metadata.error().message());
    co_return std::nullopt;
  }
  co_return WrittenFile{checksum.finish().value_or(""), *metadata};
}

void record_synced(SyncEngine& engine, SyncStateRecord row, const WrittenFile& written) {
  row.local_checksum = written.checksum;
  row.remote_checksum = written.checksum;
  record_local_facts(row, written.metadata);
  forget_failures(row);
  row.is_hydrated = true;
  row.status = SyncStatus::Synced;
  warn_if_unwritten(engine.store.upsert(row), log::kSync, "the download", row.relative_path);
}

}  // namespace

Task<void> download_file(SyncEngine& engine, SyncStateRecord row) {
  if (!row.remote_id) {
    co_return;
  }
  const std::string& key = row.relative_path;
  const auto local = local_path_for(engine.sync_folder, key);
  if (!local) {
    log::warn(log::kSync, "refusing to download {:?}: {}", key, to_text(local.error()));
    warn_if_unwritten(engine.store.increment_error(key), log::kSync, "the refused download", key);
    co_return;
  }
  co_await engine.send_status(EngineStatus::syncing(key));
  warn_if_unwritten(engine.store.update_status(key, SyncStatus::Downloading), log::kSync,
                    "the download's start", key);

  const auto url = co_await request_download_url(engine, row);
  if (!url) {
    co_return;
  }
  const auto place = prepare_place(engine, row, *local);
  if (!place) {
    co_return;
  }

  auto response = co_await engine.api.download_from_storage(*url);
  if (!response) {
    record_transfer_failure(
        engine, key, row.status, response.error(),
        fmt::format("download failed for {}: {}", key, response.error().display()));
    co_return;
  }

  const auto claim = engine.temp_paths.claim(temp_download_path(*local));
  const std::filesystem::path& temp = claim.path();
  const std::filesystem::path temp_name = temp.filename();
  auto file = place->folder.create_file(temp_name);
  if (!file) {
    record_transfer_failure(
        engine, key, row.status, Failure::Local,
        fmt::format("cannot create temp file {}: {}", shown(temp), file.error().message()));
    co_return;
  }
  auto written = co_await write_body(*response, key, std::move(file).value(), temp);
  const bool replaceable =
      written && co_await local_file_replaceable(engine, row, *place, written->checksum);
  if (written && !replaceable) {
    (void)place->folder.remove_file(temp_name);  // best effort: an ignored name
    co_return;                                   // the warning and the error are recorded already
  }
  if (written) {
    auto renamed = place->folder.move(temp_name, place->folder, place->name,
                                      platform::ExistingTarget::Replace);
    if (!renamed) {
      log::warn(log::kSync, "rename failed {} -> {}: {}", shown(temp), shown(*local),
                renamed.error().message());
      written.reset();
    }
  }
  if (!written) {
    record_transfer_failure(engine, key, row.status, Failure::Local, {});  // warned above
    (void)place->folder.remove_file(temp_name);  // best effort: an ignored name
    co_return;
  }
  record_synced(engine, row, *written);
  log::info(log::kSync, "downloaded: {}", key);
}

}  // namespace vx
