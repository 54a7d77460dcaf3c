// SyncRootCallbacks: what the provider does when the platform calls for a
// connected sync root. Contents are served from the local file when it can
// be read, otherwise downloaded; directory listings get placeholders for
// remote files; deletions go to the service; deletions and renames keep the
// state rows in step. Every failure becomes a completion status; nothing
// else reaches the platform.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_provider/remote_files.h"
#include "db/state_store.h"
#include "platform/cloud_files.h"

namespace vx::cloud_provider {

class SyncRootCallbacks final : public platform::CloudFilesHandler {
 public:
  // `remote` reaches the service with the session's current token.
  SyncRootCallbacks(std::filesystem::path sync_folder, StateStore store,
                    std::shared_ptr<RemoteFiles> remote);

  const std::filesystem::path& sync_folder() const { return sync_folder_; }

  void fetch_data(const platform::CloudFileRequest& request,
                  const platform::FetchDataParams& params,
                  platform::CloudFileTicket& ticket) override;
  // Not served: the registered policies never ask for it.
  void validate_data(const platform::CloudFileRequest& request,
                     platform::CloudFileTicket& ticket) override;
  void cancel_fetch_data(const platform::CloudFileRequest& request) override;
  void fetch_placeholders(const platform::CloudFileRequest& request,
                          platform::CloudFileTicket& ticket) override;
  void cancel_fetch_placeholders(const platform::CloudFileRequest& request) override;
  void opened(const platform::CloudFileRequest& request) override;
  void closed(const platform::CloudFileRequest& request) override;
  void dehydrate(const platform::CloudFileRequest& request,
                 platform::CloudFileTicket& ticket) override;
  void dehydrated(const platform::CloudFileRequest& request) override;
  void remove(const platform::CloudFileRequest& request, const platform::DeleteParams& params,
              platform::CloudFileTicket& ticket) override;
  void deleted(const platform::CloudFileRequest& request) override;
  void rename(const platform::CloudFileRequest& request, const platform::RenameParams& params,
              platform::CloudFileTicket& ticket) override;
  void renamed(const platform::CloudFileRequest& request) override;

  // Attribute (pin) changes below the sync folder, from the watcher.
  void state_changed(const std::vector<std::filesystem::path>& paths);

 private:
  std::optional<std::string> key_of(const std::filesystem::path& path) const;
  // Serves the range from the local copy. False iff there is no readable,
  // non-empty local copy, so the service must be asked.
  bool serve_from_disk(const std::filesystem::path& file, const std::string& shown,
                       const platform::FetchDataParams& params, platform::CloudFileTicket& ticket);
  void serve_from_service(const platform::CloudFileRequest& request, const std::string& shown,
                          const std::string& remote_id, const platform::FetchDataParams& params,
                          platform::CloudFileTicket& ticket);
  std::vector<platform::PlaceholderCreateInfo> placeholders_for(const std::string& dir_key,
                                                                const DeltaResponse& delta) const;

  std::filesystem::path sync_folder_;
  StateStore store_;
  std::shared_ptr<RemoteFiles> remote_;
};

}  // namespace vx::cloud_provider
