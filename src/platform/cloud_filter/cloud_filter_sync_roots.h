// The sync-root register and placeholder conversion over a Cloud Filter
// function table. The platform addresses sync roots by folder, our callers
// by id, so the folder each id was registered with is kept across runs in a
// SyncRootPaths record (the clean-up at "--unregister" reads no
// configuration).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud_filter/cloud_filter_connection.h"
#include "platform/cloud_filter/cloud_filter_table.h"
#include "platform/placeholder_conversion.h"
#include "platform/sync_root_manager.h"

namespace vx::platform::cf {

class SyncRootPaths {
 public:
  virtual ~SyncRootPaths() = default;
  virtual std::optional<std::filesystem::path> find(const std::string& id) = 0;
  [[nodiscard]] virtual Result<void, OsError> remember(const std::string& id,
                                                       const std::filesystem::path& path) = 0;
  virtual void forget(const std::string& id) = 0;
};

// Registers through CfRegisterSyncRoot. The registration's policies are the
// shell's numbers (StorageProviderPopulationPolicy: Full 1, AlwaysFull 2),
// translated to the Cloud Filter ones; the display name, icon, sibling
// grouping and pinning have no Cloud Filter field and are left to Explorer's
// defaults. REQUIRES: every function of `table` is set; `table` stays valid.
std::shared_ptr<SyncRootManager> make_cloud_filter_sync_roots(const CloudFilterTable& table,
                                                              ErrorText describe,
                                                              std::shared_ptr<SyncRootPaths> paths);

// Opens with CfOpenFileWithOplock (write access) and converts with
// CfConvertToPlaceholder (no identity, marked in sync).
std::shared_ptr<PlaceholderConverter> make_cloud_filter_converter(const CloudFilterTable& table,
                                                                  ErrorText describe);

}  // namespace vx::platform::cf
