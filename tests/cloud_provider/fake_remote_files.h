// The service calls of the callbacks, answered from memory, with every
// failure the callbacks must survive one knob away.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud_provider/remote_files.h"

namespace vx::testing {

// Each service call is recorded first and then answered from the knobs, so failed calls appear in
// the list too. The mutex guards the recording alone; the knobs are plain fields, to be set while
// no callback runs.
class FakeRemoteFiles final : public cloud_provider::RemoteFiles {
 public:
  // Knobs.
  DeltaResponse delta;
  std::optional<SyncError> delta_failure;
  std::map<std::string, std::string> files;  // id -> contents
  std::optional<SyncError> url_failure;
  std::optional<SyncError> download_failure;
  // Checked before each chunk, so the break falls on a chunk boundary: with chunks of 10000, a
  // limit of 65000 still delivers 70000 bytes.
  std::optional<std::size_t> body_fails_after;  // bytes delivered before the body breaks
  // Must be above zero, or the body would hand out empty pieces without ever advancing.
  std::size_t chunk_bytes = 10000;              // pieces the body arrives in
  bool announces_length = true;
  std::optional<SyncError> delete_failure;

  // Observations.
  std::vector<std::string> calls;  // "delta:{cursor}", "url:{id}", "download:{url}", "delete:{id}"

  SyncResult<DeltaResponse> get_delta(const std::string& cursor) override {
    record("delta:" + cursor);
    if (delta_failure) {
      return err(*delta_failure);
    }
    // The answer does not depend on the cursor; tests check the cursor through the recorded call.
    return delta;
  }

  SyncResult<std::string> get_download_url(const std::string& file_id) override {
    record("url:" + file_id);
    if (url_failure) {
      return err(*url_failure);
    }
    // The id forms the last path segment, and download_from_storage cuts it out again after the
    // last slash. An id to be downloaded must therefore contain no slash.
    return "https://storage.test/" + file_id;
  }

  SyncResult<std::unique_ptr<cloud_provider::RemoteDownload>> download_from_storage(
      const std::string& url) override {
    record("download:" + url);
    if (download_failure) {
      return err(*download_failure);
    }
    const auto id = url.substr(url.rfind('/') + 1);
    // An id without an entry in files gives an empty body, not a failure.
    return std::unique_ptr<cloud_provider::RemoteDownload>(
        std::make_unique<Body>(*this, files[id]));
  }

  SyncResult<void> delete_file(const std::string& file_id) override {
    record("delete:" + file_id);
    if (delete_failure) {
      return err(*delete_failure);
    }
    return {};
  }

 private:
  class Body final : public cloud_provider::RemoteDownload {
   public:
    // The contents are the body's own, but the knobs are read through the reference on each call,
    // so the fake must outlive its bodies.
    Body(const FakeRemoteFiles& owner, std::string contents)
        : owner_(owner), contents_(std::move(contents)) {}
    std::optional<std::int64_t> content_length() const override {
      if (!owner_.announces_length) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(contents_.size());
    }
    SyncResult<std::optional<std::string>> next_chunk() override {
      // This comes before the end check, so a limit equal to the size breaks the body instead of
      // letting it end.
      if (owner_.body_fails_after && at_ >= *owner_.body_fails_after) {
        return err(SyncError::network("error decoding response body: connection reset"));
      }
      if (at_ >= contents_.size()) {
        // Success with an empty optional marks the end of the body.
        return std::optional<std::string>();
      }
      auto piece = contents_.substr(at_, owner_.chunk_bytes);
      at_ += piece.size();
      return std::optional<std::string>(std::move(piece));
    }

   private:
    const FakeRemoteFiles& owner_;
    std::string contents_;
    std::size_t at_ = 0;
  };

  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(call));
  }

  std::mutex mutex_;
};

}  // namespace vx::testing
