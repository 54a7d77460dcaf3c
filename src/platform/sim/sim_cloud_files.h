// A Cloud Files connection in memory. Tests raise the platform's callbacks
// through it and read back every answer the provider sent.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud_files.h"

namespace vx::platform::sim {

// One answer a provider sent through a ticket.
struct SimOperation {
  enum class Kind {
    TransferData,
    ReportProgress,
    TransferPlaceholders,
    AckData,
    AckDehydrate,
    AckDelete,
    AckRename,
  };
  Kind kind = Kind::TransferData;
  std::uint32_t status = 0;
  // TransferData
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::string data;
  // ReportProgress
  std::int64_t total = 0;
  std::int64_t completed = 0;
  // TransferPlaceholders
  std::vector<PlaceholderCreateInfo> placeholders;
  std::int64_t total_count = 0;
  bool disable_on_demand_population = false;
  // False iff the platform refused this answer (an injected fault).
  bool accepted = true;
};

// Makes the `occurrence`-th answer of `kind` (0-based; -1: every one) fail.
struct SimFault {
  SimOperation::Kind kind = SimOperation::Kind::TransferData;
  int occurrence = -1;
  OsError error{0x8007001F, "A device attached to the system is not functioning."};
};

// Records every answer; refused answers are recorded too, marked.
class SimTicket final : public CloudFileTicket {
 public:
  explicit SimTicket(std::vector<SimFault> faults = {}) : faults_(std::move(faults)) {}

  const std::vector<SimOperation>& operations() const { return operations_; }
  // The accepted answers of one kind, in order.
  std::vector<SimOperation> accepted(SimOperation::Kind kind) const;
  // The bytes of all accepted successful transfers, laid out at their offsets.
  std::string transferred_bytes() const;

  Result<void, OsError> transfer_data(std::int64_t offset, std::int64_t length,
                                      std::span<const char> data, std::uint32_t status) override;
  Result<void, OsError> report_progress(std::int64_t total, std::int64_t completed) override;
  Result<void, OsError> transfer_placeholders(std::span<const PlaceholderCreateInfo> placeholders,
                                              std::int64_t total_count,
                                              bool disable_on_demand_population,
                                              std::uint32_t status) override;
  Result<void, OsError> ack_data(std::uint32_t status) override;
  Result<void, OsError> ack_dehydrate(std::uint32_t status) override;
  Result<void, OsError> ack_delete(std::uint32_t status) override;
  Result<void, OsError> ack_rename(std::uint32_t status) override;

 private:
  Result<void, OsError> record(SimOperation operation);

  std::vector<SimFault> faults_;
  std::vector<SimOperation> operations_;
};

class SimCloudFiles final : public CloudFiles {
 public:
  void fail_connect(OsError error);
  void fail_disconnect(OsError error);

  bool connected() const;
  std::filesystem::path sync_root() const;
  ConnectFlags flags() const;

  // Raise one callback on the calling thread, as a platform thread would.
  // Each returns the ticket with the answers, or nullopt when no handler is
  // connected. Notifications return false when none is connected.
  std::optional<SimTicket> raise_fetch_data(const CloudFileRequest& request,
                                            const FetchDataParams& params,
                                            std::vector<SimFault> faults = {});
  std::optional<SimTicket> raise_validate_data(const CloudFileRequest& request);
  std::optional<SimTicket> raise_fetch_placeholders(const CloudFileRequest& request,
                                                    std::vector<SimFault> faults = {});
  std::optional<SimTicket> raise_dehydrate(const CloudFileRequest& request,
                                           std::vector<SimFault> faults = {});
  std::optional<SimTicket> raise_delete(const CloudFileRequest& request, const DeleteParams& params,
                                        std::vector<SimFault> faults = {});
  std::optional<SimTicket> raise_rename(const CloudFileRequest& request, const RenameParams& params,
                                        std::vector<SimFault> faults = {});
  bool raise_cancel_fetch_data(const CloudFileRequest& request);
  bool raise_cancel_fetch_placeholders(const CloudFileRequest& request);
  bool raise_opened(const CloudFileRequest& request);
  bool raise_closed(const CloudFileRequest& request);
  bool raise_dehydrated(const CloudFileRequest& request);
  bool raise_deleted(const CloudFileRequest& request);
  bool raise_renamed(const CloudFileRequest& request);

  Result<ConnectionKey, OsError> connect_sync_root(const std::filesystem::path& sync_root,
                                                   std::shared_ptr<CloudFilesHandler> handler,
                                                   ConnectFlags flags) override;
  Result<void, OsError> disconnect_sync_root(ConnectionKey key) override;

 private:
  std::shared_ptr<CloudFilesHandler> handler() const;

  mutable std::mutex mutex_;
  std::optional<OsError> connect_failure_;
  std::optional<OsError> disconnect_failure_;
  std::shared_ptr<CloudFilesHandler> handler_;
  std::filesystem::path sync_root_;
  ConnectFlags flags_;
  ConnectionKey next_key_ = 1;
  ConnectionKey key_ = 0;
};

}  // namespace vx::platform::sim
