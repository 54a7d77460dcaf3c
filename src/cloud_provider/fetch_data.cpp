// fetch_data: the contents of a placeholder are needed. They come from the
// local file while it can be read, otherwise from the service; either way
// they stream through a RangeTransfer, never whole in memory.
#include <fstream>
#include <system_error>

#include "cloud_provider/callback_paths.h"
#include "cloud_provider/range_transfer.h"
#include "cloud_provider/sync_root_callbacks.h"
#include "db/write_warning.h"
#include "log/log.h"
#include "log/log_targets.h"
#include "text/path_text.h"
#include "text/utf8.h"

namespace vx::cloud_provider {
namespace {

using platform::CloudFileTicket;
using platform::FetchDataParams;

// Answers the whole required range with no data and a failure status. The result is dropped
// because no other answer is left to try.
void refuse(CloudFileTicket& ticket, const FetchDataParams& params, std::uint32_t status) {
  (void)ticket.transfer_data(params.required_offset, params.required_length, {}, status);
}

void transfer_failed(CloudFileTicket& ticket, const FetchDataParams& params,
                     const std::string& shown, const platform::OsError& error) {
  log::error(log::kProviderFilter, "write_data_to_ticket: write_at failed for {}: {}", shown,
             error.display());
  refuse(ticket, params, platform::kCloudStatusInvalidRequest);
}

// False (after refusing) iff nothing of a non-empty request lies inside the
// `total` bytes of contents.
bool range_within_contents(const RangeTransfer& transfer, CloudFileTicket& ticket,
                           const FetchDataParams& params, std::int64_t total,
                           const std::string& shown) {
  // A request of zero length passes even though its transfer is empty. With 100 bytes of contents,
  // a request for 4096 bytes at offset 4096 has nothing to deliver and is refused.
  if (!transfer.empty() || params.required_length <= 0) {
    return true;
  }
  log::warn(log::kProviderFilter, "fetch_data: range {}..{} lies beyond the {} bytes of {}",
            params.required_offset, params.required_offset + params.required_length, total, shown);
  refuse(ticket, params, platform::kCloudStatusInvalidRequest);
  return false;
}

}  // namespace

// Tries the disk first and the service second, and answers the ticket itself when the identity is
// unusable. The identity is needed only for the service, so a readable local file is served even
// without one.
void SyncRootCallbacks::fetch_data(const platform::CloudFileRequest& request,
                                   const FetchDataParams& params, CloudFileTicket& ticket) {
  const auto shown = path_utf8_lossy(request.path);
  if (key_of(request.path)) {  // only a file inside the folder is served from the disk
    std::error_code ec;
    // True from `serve_from_disk` means that the ticket has been answered, perhaps with a refusal.
    // False means that nothing was sent yet, so the service may still answer.
    if (std::filesystem::is_regular_file(request.path, ec) &&
        serve_from_disk(request.path, shown, params, ticket)) {
      return;
    }
  }
  if (request.file_identity.empty()) {
    log::warn(log::kProviderFilter, "fetch_data: no file blob (remote_id) attached to {}", shown);
    refuse(ticket, params, platform::kCloudStatusInvalidRequest);
    return;
  }
  // These bytes are the remote id that `placeholder_for` stored when the placeholder was created.
  // They are checked as UTF-8 before they reach the log or the service.
  const std::string remote_id(request.file_identity.begin(), request.file_identity.end());
  if (!is_valid_utf8(remote_id)) {
    refuse(ticket, params, platform::kCloudStatusInvalidRequest);
    return;
  }
  log::debug(log::kProviderFilter, "fetch_data: remote_id={}, range={}..{}, interrupted={}",
             remote_id, params.required_offset, params.required_offset + params.required_length,
             params.recovery);
  serve_from_service(request, shown, remote_id, params, ticket);
}

// Returns false only before the first use of the ticket. Once the transfer exists each outcome
// returns true, since falling back to the service then would answer the same request twice.
bool SyncRootCallbacks::serve_from_disk(const std::filesystem::path& file, const std::string& shown,
                                        const FetchDataParams& params, CloudFileTicket& ticket) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file, ec));
  // An empty file counts as not servable here and is left to the service, as is one that cannot be
  // opened or measured.
  if (!in || ec || size <= 0) {
    return false;
  }
  log::debug(log::kProviderFilter, "fetch_data: serving {} from local disk ({} bytes)", shown,
             size);
  RangeTransfer transfer(ticket, size, params.required_offset, params.required_length);
  if (!range_within_contents(transfer, ticket, params, size, shown)) {
    return true;
  }
  // One buffer is reused for each read, so memory use does not grow with the file.
  std::string buffer(static_cast<std::size_t>(kTransferPieceBytes), '\0');
  // `position` is the file offset of the buffer's first byte. It has to start where the stream is
  // seeked to and advance by the bytes really read, or data would land at the wrong offset.
  auto position = transfer.next_position();
  in.seekg(position);
  while (!transfer.done() && in) {
    // A short last read sets the stream's fail state but still delivers bytes. With 10 bytes left,
    // `gcount` is 10, those are fed, and the loop condition then ends the loop.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (auto sent = transfer.feed(position, std::string_view(buffer.data(), got)); !sent) {
      transfer_failed(ticket, params, shown, sent.error());
      return true;
    }
    position += static_cast<std::int64_t>(got);
  }
  // Only `bad` signals a real read error; reaching the end of the file also stops the loop but
  // goes on to `finish`.
  if (in.bad()) {
    log::error(log::kProviderFilter, "fetch_data: reading {} failed", shown);
    refuse(ticket, params, platform::kCloudStatusInvalidRequest);
    return true;
  }
  if (auto sent = transfer.finish(); !sent) {
    transfer_failed(ticket, params, shown, sent.error());
    return true;
  }
  log::info(log::kProviderFilter, "fetch_data: hydrated {} bytes for {}", params.required_length,
            shown);
  return true;
}

// Gets a download URL for the id, then streams the body from its start into the transfer. Failures
// to reach or read the service are answered as network unavailable, while range and transfer
// failures are answered as an invalid request.
void SyncRootCallbacks::serve_from_service(const platform::CloudFileRequest& request,
                                           const std::string& shown, const std::string& remote_id,
                                           const FetchDataParams& params, CloudFileTicket& ticket) {
  auto url = remote_->get_download_url(remote_id);
  if (!url) {
    log::error(log::kProviderFilter, "fetch_data: failed to get download URL: {}",
               url.error().display());
    refuse(ticket, params, platform::kCloudStatusNetworkUnavailable);
    return;
  }
  auto download = remote_->download_from_storage(*url);
  if (!download) {
    log::error(log::kProviderFilter, "fetch_data: download stream failed: {}",
               download.error().display());
    refuse(ticket, params, platform::kCloudStatusNetworkUnavailable);
    return;
  }
  auto& body = **download;
  // The length announced by the response wins over the size recorded in the placeholder, which is
  // used only if the response gives none.
  const auto total = body.content_length().value_or(request.file_size);
  RangeTransfer transfer(ticket, total, params.required_offset, params.required_length);
  if (!range_within_contents(transfer, ticket, params, total, shown)) {
    return;
  }
  // The body is read from byte 0 whatever the required offset, so chunks ahead of the range are
  // fed too, each with its own position. Chunks of 1000 and 500 bytes are fed at 0 and 1000. The
  // loop ends once the transfer is done, leaving the rest of the body unread.
  std::int64_t position = 0;
  while (!transfer.done()) {
    auto chunk = body.next_chunk();
    if (!chunk) {
      log::error(log::kProviderFilter, "fetch_data: reading response bytes failed: {}",
                 chunk.error().display());
      refuse(ticket, params, platform::kCloudStatusNetworkUnavailable);
      return;
    }
    // A chunk result has two layers: an error above means that reading failed, while a missing
    // chunk here is the normal end of the body.
    if (!*chunk) {
      break;
    }
    if (auto sent = transfer.feed(position, **chunk); !sent) {
      transfer_failed(ticket, params, shown, sent.error());
      return;
    }
    position += static_cast<std::int64_t>((*chunk)->size());
  }
  if (auto sent = transfer.finish(); !sent) {
    transfer_failed(ticket, params, shown, sent.error());
    return;
  }
  log::info(log::kProviderFilter, "fetch_data: hydrated {} bytes for {}", params.required_length,
            shown);
  // The status changes only after `finish` has succeeded, so a failed download is not recorded as
  // synced. A path outside the folder has no key and therefore no row to update.
  if (const auto key = key_of(request.path)) {
    warn_if_unwritten(store_.update_status(*key, SyncStatus::Synced), log::kProviderFilter,
                      "the hydrated file", *key);
  }
}

}  // namespace vx::cloud_provider
