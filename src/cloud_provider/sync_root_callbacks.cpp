// The callbacks that only take note, and the shared helpers.
#include "cloud_provider/sync_root_callbacks.h"

#include "cloud_provider/callback_paths.h"
#include "log/log.h"
#include "log/log_targets.h"
#include "text/path_text.h"

namespace vx::cloud_provider {
namespace {

// Each path in double quotes with its backslashes doubled, inside brackets.
std::string quoted_list(const std::vector<std::filesystem::path>& paths) {
  // Two paths C:\a and C:\b give ["C:\\a", "C:\\b"]; no paths give [].
  std::string list = "[";
  for (const auto& path : paths) {
    // The list starts as the bracket alone, so a size above 1 means an entry has been written and
    // a separator is due.
    if (list.size() > 1) {
      list += ", ";
    }
    list += '"';
    for (char c : path_utf8_lossy(path)) {
      list += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    list += '"';
  }
  return list + "]";
}

// Shared by the notifications below, so their log lines all have the callback's name followed by
// the path.
void note(std::string_view what, const platform::CloudFileRequest& request) {
  log::debug(log::kProviderFilter, "{}: {}", what, path_utf8_lossy(request.path));
}

}  // namespace

// The three arguments are taken by value and moved into the members, so the handler keeps its own
// share of the remote for as long as it lives.
SyncRootCallbacks::SyncRootCallbacks(std::filesystem::path sync_folder, StateStore store,
                                     std::shared_ptr<RemoteFiles> remote)
    : sync_folder_(std::move(sync_folder)), store_(std::move(store)), remote_(std::move(remote)) {}

// The result may be empty, and callers must handle a path without a key.
std::optional<std::string> SyncRootCallbacks::key_of(const std::filesystem::path& path) const {
  return relative_key(sync_folder_, path);
}

// The request is completed at once with a not-supported status. The result of the acknowledgement
// is deliberately dropped, since this callback returns nothing through which a failure could be
// passed on.
void SyncRootCallbacks::validate_data(const platform::CloudFileRequest&,
                                      platform::CloudFileTicket& ticket) {
  (void)ticket.ack_data(platform::kCloudStatusNotSupported);
}

// Like the other notifications here, this one carries no ticket, so there is nothing to complete.
// It sets no flag either: a fetch already under way is not stopped from here.
void SyncRootCallbacks::cancel_fetch_data(const platform::CloudFileRequest& request) {
  note("cancel_fetch_data", request);
}

void SyncRootCallbacks::cancel_fetch_placeholders(const platform::CloudFileRequest& request) {
  note("cancel_fetch_placeholders", request);
}

void SyncRootCallbacks::opened(const platform::CloudFileRequest& request) {
  note("opened", request);
}

void SyncRootCallbacks::closed(const platform::CloudFileRequest& request) {
  note("closed", request);
}

void SyncRootCallbacks::dehydrated(const platform::CloudFileRequest& request) {
  note("dehydrated", request);
}

// Only logs; the state rows and the service are not touched at this point.
void SyncRootCallbacks::deleted(const platform::CloudFileRequest& request) {
  note("deleted", request);
}

void SyncRootCallbacks::renamed(const platform::CloudFileRequest& request) {
  note("renamed", request);
}

// A batch of changes becomes a single log line, and the list is built even when debug output is
// off.
void SyncRootCallbacks::state_changed(const std::vector<std::filesystem::path>& paths) {
  log::debug(log::kProviderFilter, "state_changed: {}", quoted_list(paths));
}

}  // namespace vx::cloud_provider
