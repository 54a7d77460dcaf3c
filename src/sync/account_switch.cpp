#include "sync/account_switch.h"

#include <string>
#include <system_error>

#include "error/result.h"
#include "log/log.h"
#include "sync/folder_identity.h"
#include "text/path_text.h"
#include "text/utf8.h"

namespace vx {
namespace {

constexpr int kMaxAsideNames = 1000;

// The account as a piece of a file name: characters no file name may hold
// become "_".
std::string name_part(const AccountRecord& account) {
  std::string text = !account.email.empty()     ? account.email
                     : !account.user_id.empty() ? account.user_id
                                                : "previous account";
  if (text.size() > 120) {
    text.resize(120);
  }
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f ||
        std::string_view("/\\:*?\"<>|").find(c) != std::string::npos) {
      c = '_';
    }
  }
  return utf8_lossy(text);
}

std::filesystem::path with_suffix(const std::filesystem::path& folder, const std::string& suffix) {
  std::filesystem::path name = folder.filename();
  name += path_from_utf8(suffix);
  return folder.parent_path() / name;
}

// Creates the first free sibling name for the earlier account's files.
Result<std::filesystem::path, std::string> create_aside_folder(
    const std::filesystem::path& sync_folder, const AccountRecord& previous) {
  const std::string base = " (" + name_part(previous) + ")";
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const auto candidate = with_suffix(sync_folder, n == 1 ? base : base + " " + std::to_string(n));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      return candidate;
    }
    if (ec) {
      return err(path_utf8_lossy(candidate) + ": " + ec.message());
    }
  }
  return err(std::string("no free folder name beside the sync folder"));
}

// Moves every entry of `sync_folder` but its marker into a new sibling
// folder; nothing when there is nothing else.
Result<std::optional<std::filesystem::path>, std::string> move_contents_aside(
    const std::filesystem::path& sync_folder, const AccountRecord& previous) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(sync_folder, ec);
  if (ec) {
    return err(path_utf8_lossy(sync_folder) + ": " + ec.message());
  }
  std::optional<std::filesystem::path> aside;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const auto& from = entries->path();
    if (from.filename() == kFolderMarker) {
      continue;  // the folder stays the one its database describes
    }
    if (!aside) {
      VX_TRY_ASSIGN(aside, create_aside_folder(sync_folder, previous));
    }
    std::filesystem::rename(from, *aside / from.filename(), ec);
    if (ec) {
      return err(path_utf8_lossy(from) + ": " + ec.message());
    }
  }
  if (ec) {
    return err(path_utf8_lossy(sync_folder) + ": " + ec.message());
  }
  return aside;
}

}  // namespace

Task<bool> switch_account(SyncEngine& engine, const AccountRecord& previous,
                          const SessionAccount& next) {
  log::info(log::kSync, "signed in as {}, but the sync folder holds the files of {}", next.email,
            previous.email);
  // Forgotten first: should the process end halfway, no row is left that
  // could send the earlier account's files anywhere, or delete them.
  if (auto forgotten = engine.store.forget_all_files(); !forgotten) {
    log::error(log::kSync, "cannot reset the sync state for {}: {}", next.email,
               forgotten.error().display());
    EngineStatus failed = EngineStatus::error("cannot reset the sync state");
    co_await engine.send_status(std::move(failed));
    co_return false;
  }
  auto moved = move_contents_aside(engine.sync_folder, previous);
  if (!moved) {
    log::error(log::kSync, "cannot move the files of {} out of the sync folder: {}", previous.email,
               moved.error());
    EngineStatus failed =
        EngineStatus::error("cannot move the files of " + previous.email + " aside");
    co_await engine.send_status(std::move(failed));
    co_return false;
  }
  if (auto recorded = engine.store.set_account({next.id, next.email}); !recorded) {
    log::error(log::kSync, "cannot record {} as the sync folder's account: {}", next.email,
               recorded.error().display());
    co_return false;
  }
  if (*moved) {
    const std::string where = path_utf8_lossy(**moved);
    log::info(log::kSync, "files of {} moved to {}", previous.email, where);
    // Named first: see tray_event.h on class-type temporaries in co_await.
    auth::SessionEvent note = auth::Notification{
        "Files Moved Aside", "The files of " + previous.email + " were moved to " + where +
                                 ". The sync folder now syncs " + next.email + "."};
    co_await engine.notify(std::move(note));
  }
  co_return true;
}

}  // namespace vx
