// Transfers to and from pre-signed storage addresses: unauthorised, once,
// ended by the low-speed rule rather than a total time limit.
#include <utility>

#include "api/api_client.h"
#include "api/api_shared.h"

namespace vx {
namespace {

// Parameters are taken by value so that they live in the coroutine frame until the transfer ends,
// even when the caller's own strings are gone.
Task<SyncResult<HttpResponse>> download(HttpClient http, std::string url, LowSpeedLimit limit) {
  auto response = co_await send_request(
      std::move(http), HttpRequest(HttpMethod::Get, std::move(url)).low_speed_limit(limit));
  if (!response) {
    co_return err(std::move(response).error());
  }
  // A response that fails the check comes back as an error, so download_into hands none of its
  // body to the sink.
  co_return co_await ApiClient::check_response(std::move(response).value());
}

Task<SyncResult<void>> download_into(HttpClient http, std::string url, LowSpeedLimit limit,
                                     ChunkSink sink) {
  auto response = co_await download(std::move(http), std::move(url), limit);
  if (!response) {
    co_return err(std::move(response).error());
  }
  for (;;) {
    // The result has two layers: an error means the transfer broke off, an empty optional means
    // the body ended, and otherwise it holds the next bytes.
    auto chunk = co_await response->next_chunk();
    if (!chunk) {
      co_return err(SyncError::network(chunk.error().display()));
    }
    if (!chunk->has_value()) {
      co_return SyncResult<void>();
    }
    // A sink error ends the download at once; chunks it took earlier are not undone, so the caller
    // has to discard a partial result.
    auto taken = sink(**chunk);
    if (!taken) {
      co_return err(std::move(taken).error());
    }
    // The buffer is given back only after the sink has returned, so a sink has to copy whatever it
    // wants to keep.
    response->recycle(std::move(**chunk));
  }
}

// The stream is moved into the request, which leaves nothing here to send a second time.
Task<SyncResult<void>> upload(HttpClient http, std::string url, LowSpeedLimit limit,
                              std::unique_ptr<std::istream> file, std::uint64_t size) {
  auto response =
      co_await send_request(std::move(http), HttpRequest(HttpMethod::Put, std::move(url))
                                                 .header("Content-Type", "application/octet-stream")
                                                 .stream_body(std::move(file), size)
                                                 .low_speed_limit(limit));
  if (!response) {
    co_return err(std::move(response).error());
  }
  // A status outside the success range becomes an error with a fixed text; the answer's body is
  // not read.
  if (!response->is_success()) {
    co_return err(SyncError::api(response->status(), "presigned upload failed"));
  }
  co_return SyncResult<void>();
}

}  // namespace

Task<SyncResult<HttpResponse>> ApiClient::download_from_storage(std::string url) const {
  return download(http(), std::move(url), storage_low_speed());
}

Task<SyncResult<void>> ApiClient::download_from_storage(std::string url, ChunkSink sink) const {
  return download_into(http(), std::move(url), storage_low_speed(), std::move(sink));
}

Task<SyncResult<void>> ApiClient::upload_to_storage(std::string upload_url,
                                                    std::unique_ptr<std::istream> file,
                                                    std::uint64_t size) const {
  return upload(http(), std::move(upload_url), storage_low_speed(), std::move(file), size);
}

}  // namespace vx
