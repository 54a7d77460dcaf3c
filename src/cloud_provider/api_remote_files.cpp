/*
 * Turns the asynchronous ApiClient into blocking calls. Each request is a task handed to
 * block_on(), which holds the calling thread until the task has finished. A download yields an
 * object that owns its response and is read chunk by chunk, each chunk being another blocking
 * wait. If the runtime stops first, the caller gets a Network error.
 */
#include "cloud_provider/api_remote_files.h"

#include <charconv>

#include "runtime/block_on.h"

namespace vx::cloud_provider {
namespace {

SyncError runtime_gone() {
  return SyncError::network("the runtime stopped before the request finished");
}

// Waits for `task`; a runtime that stops first is a Network failure.
template <class T>
SyncResult<T> wait_for(const RuntimeHandle& runtime, Task<SyncResult<T>> task) {
  auto result = block_on(runtime, std::move(task));
  // There are two layers: an empty outer result means the runtime stopped, the inner one is the
  // request's own success or error.
  if (!result) {
    return err(runtime_gone());
  }
  return std::move(*result);
}

class ApiDownload final : public RemoteDownload {
 public:
  ApiDownload(HttpResponse response, RuntimeHandle runtime)
      : response_(std::move(response)), runtime_(std::move(runtime)) {}

  std::optional<std::int64_t> content_length() const override {
    auto header = response_.header("Content-Length");
    std::int64_t length = 0;
    if (!header) {
      return std::nullopt;
    }
    const auto* end = header->data() + header->size();
    auto [at, ec] = std::from_chars(header->data(), end, length);
    // The whole header must be a non-negative number: "1024" gives 1024, while "12a", "-1" or a
    // value too large for 64 bits gives nothing, as if the header were absent.
    if (ec != std::errc() || at != end || length < 0) {
      return std::nullopt;
    }
    return length;
  }

  SyncResult<std::optional<std::string>> next_chunk() override {
    auto chunk = block_on(runtime_, response_.next_chunk());
    if (!chunk) {
      return err(runtime_gone());
    }
    // The response reports its own error type, so a failed read is turned into a SyncError here.
    if (!*chunk) {
      return err(SyncError::network(chunk->error().display()));
    }
    return std::move(*chunk).value();
  }

 private:
  HttpResponse response_;
  RuntimeHandle runtime_;
};

class ApiRemoteFiles final : public RemoteFiles {
 public:
  ApiRemoteFiles(ApiClient client, RuntimeHandle runtime)
      : client_(std::move(client)), runtime_(std::move(runtime)) {}

  SyncResult<DeltaResponse> get_delta(const std::string& cursor) override {
    return wait_for(runtime_, client_.get_delta(cursor));
  }

  SyncResult<std::string> get_download_url(const std::string& file_id) override {
    return wait_for(runtime_, client_.get_download_url(file_id));
  }

  SyncResult<std::unique_ptr<RemoteDownload>> download_from_storage(
      const std::string& url) override {
    auto response = wait_for(runtime_, client_.download_from_storage(url));
    if (!response) {
      return err(std::move(response).error());
    }
    // The download takes the response and its own copy of the runtime handle, so it does not refer
    // back to this object.
    return std::unique_ptr<RemoteDownload>(
        std::make_unique<ApiDownload>(std::move(response).value(), runtime_));
  }

  SyncResult<void> delete_file(const std::string& file_id) override {
    auto done = block_on(runtime_, client_.delete_file(file_id));
    if (!done) {
      return err(runtime_gone());
    }
    return std::move(*done);
  }

 private:
  ApiClient client_;
  RuntimeHandle runtime_;
};

}  // namespace

std::shared_ptr<RemoteFiles> make_api_remote_files(ApiClient client, RuntimeHandle runtime) {
  return std::make_shared<ApiRemoteFiles>(std::move(client), std::move(runtime));
}

}  // namespace vx::cloud_provider
