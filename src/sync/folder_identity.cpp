#include "sync/folder_identity.h"

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "log/log.h"
#include "platform/file_metadata.h"
#include "sync/remote_name.h"
#include "text/path_text.h"

namespace vx {
namespace {

constexpr std::string_view kSetting = "sync_folder_id";
constexpr std::size_t kMaxMarkerBytes = 64;

std::optional<std::string> read_marker(const std::filesystem::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string text(kMaxMarkerBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  if (text.empty() || text.size() > kMaxMarkerBytes) {
    return std::nullopt;
  }
  return text;
}

bool write_marker(const std::filesystem::path& marker, const std::string& id) {
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << id << '\n';
  out.close();
  return static_cast<bool>(out);
}

std::string new_identity(RandomSource& random) {
  return fmt::format("{:016x}{:016x}", random.next_u64(), random.next_u64());
}

// How many rows whose file should be here are compared with the folder,
// and how many rows are read at most to find them.
constexpr std::size_t kSampleRows = 32;
constexpr std::size_t kRowsRead = 4096;
constexpr std::size_t kPage = 256;

// A row whose file was in the synced folder when the row was written.
bool describes_local_file(const SyncStateRecord& row) {
  return row.is_hydrated && row.status != SyncStatus::RemoteOnly;
}

bool file_matches(const std::filesystem::path& folder, const SyncStateRecord& row) {
  const auto path = local_path_for(folder, row.relative_path);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, ec))) {
    return false;
  }
  const auto facts = platform::read_file_metadata(*path);
  return facts && facts->size == row.local_size && facts->mtime_seconds == row.local_mtime;
}

// True iff `folder` holds the files the rows describe: most of a sample of
// the rows whose file should be here find a file of the recorded size and
// whole-second mtime. An empty folder (an unmounted disk's mount point)
// never does. Rows that describe no file here (remote only, placeholders)
// lose nothing when a folder without their files is taken: with no other
// rows, any folder is held to be the one.
bool holds_described_files(const std::filesystem::path& folder, StateStore& store) {
  std::size_t sampled = 0;
  std::size_t matched = 0;
  std::size_t read = 0;
  std::string after;
  while (sampled < kSampleRows && read < kRowsRead) {
    auto page = store.get_page_after(after, kPage);
    if (!page) {
      return false;
    }
    for (const SyncStateRecord& row : *page) {
      if (sampled < kSampleRows && describes_local_file(row)) {
        ++sampled;
        matched += file_matches(folder, row) ? 1 : 0;
      }
    }
    read += page->size();
    if (page->size() < kPage) {
      break;
    }
    after = page->back().relative_path;
  }
  return sampled == 0 || matched * 2 > sampled;
}

// Takes `folder`, which has no marker of ours, for the synced one iff it
// holds the files the rows describe; writes the marker of `id` then.
bool adopt_if_it_holds_the_files(const std::filesystem::path& folder, StateStore& store,
                                 const std::filesystem::path& marker_path, const std::string& id) {
  if (!holds_described_files(folder, store)) {
    return false;
  }
  if (!write_marker(marker_path, id)) {
    return false;
  }
  log::info(log::kSync,
            "sync folder {} holds the files this device synced: taken as the sync folder",
            path_utf8_lossy(folder));
  return true;
}

}  // namespace

bool check_sync_folder(const std::filesystem::path& folder, StateStore& store,
                       RandomSource& random) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return false;
  }
  const auto recorded = store.get_setting(kSetting);
  if (!recorded) {
    return false;
  }
  const auto marker_path = folder / std::string(kFolderMarker);
  const auto marker = read_marker(marker_path);
  if (!marker && std::filesystem::exists(std::filesystem::symlink_status(marker_path, ec))) {
    return false;  // something unreadable under our name: leave it alone
  }
  if (*recorded) {
    if (marker) {
      return *marker == **recorded;  // another marker: the folder of another database
    }
    // The marker was removed, or left behind when the folder was copied or
    // moved to the place config.toml now names.
    return adopt_if_it_holds_the_files(folder, store, marker_path, **recorded);
  }
  // A first run, or a database from before markers: with rows, only the
  // folder they describe is taken.
  const auto rows = store.count_rows();
  if (!rows) {
    return false;
  }
  const std::string id = marker ? *marker : new_identity(random);
  if (*rows > 0 && !holds_described_files(folder, store)) {
    return false;
  }
  if (!marker && !write_marker(marker_path, id)) {
    return false;
  }
  return store.set_setting(kSetting, id).ok();
}

bool sync_folder_known(StateStore& store) {
  const auto recorded = store.get_setting(kSetting);
  if (!recorded || *recorded) {
    return true;
  }
  const auto rows = store.count_rows();
  return !rows || *rows > 0;
}

}  // namespace vx
