/*
 * Stands in for the platform side of a sync root connection. connect_sync_root() stores the
 * handler, the raise_ methods call it on the caller's thread, and disconnect_sync_root() drops it;
 * a non-null handler_ is what counts as connected. Requests that expect an answer go through
 * answer() and return a ticket, while plain notifications go through notify() and return a bool.
 * The mutex guards the connection state but is not held while the handler runs.
 */
#include "platform/sim/sim_cloud_files.h"

namespace vx::platform::sim {

void SimCloudFiles::fail_connect(OsError error) {
  std::lock_guard lock(mutex_);
  connect_failure_ = std::move(error);
}

// The failure stays set for later calls, and a disconnect that fails this way leaves the handler
// connected.
void SimCloudFiles::fail_disconnect(OsError error) {
  std::lock_guard lock(mutex_);
  disconnect_failure_ = std::move(error);
}

bool SimCloudFiles::connected() const {
  std::lock_guard lock(mutex_);
  return handler_ != nullptr;
}

std::filesystem::path SimCloudFiles::sync_root() const {
  std::lock_guard lock(mutex_);
  return sync_root_;
}

ConnectFlags SimCloudFiles::flags() const {
  std::lock_guard lock(mutex_);
  return flags_;
}

std::shared_ptr<CloudFilesHandler> SimCloudFiles::handler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

Result<ConnectionKey, OsError> SimCloudFiles::connect_sync_root(
    const std::filesystem::path& sync_root, std::shared_ptr<CloudFilesHandler> handler,
    ConnectFlags flags) {
  std::lock_guard lock(mutex_);
  if (connect_failure_) {
    return err(*connect_failure_);
  }
  // One connection at a time: a second connect is refused and leaves the handler, root, flags and
  // key of the first untouched.
  if (handler_) {
    return err(OsError{0x8007017C, "The cloud sync root is already connected."});
  }
  handler_ = std::move(handler);
  sync_root_ = sync_root;
  flags_ = flags;
  // Keys count up from 1 and a refused connect uses none up, so the initial key_ of 0 does not
  // match an issued key.
  key_ = next_key_++;
  return key_;
}

Result<void, OsError> SimCloudFiles::disconnect_sync_root(ConnectionKey key) {
  std::lock_guard lock(mutex_);
  if (disconnect_failure_) {
    return err(*disconnect_failure_);
  }
  // A key works only for its own connection: after connecting (key 1), disconnecting and
  // connecting again (key 2), key 1 is refused. A repeated disconnect fails too, since key_ is
  // kept but handler_ is already empty.
  if (!handler_ || key != key_) {
    return err(OsError{0x80070057, "The parameter is incorrect."});
  }
  // Only the handler is cleared; sync_root() and flags() go on reporting the last connection.
  handler_.reset();
  return {};
}

namespace {

// Runs one callback that answers through a ticket.
template <class Call>
std::optional<SimTicket> answer(const std::shared_ptr<CloudFilesHandler>& target,
                                std::vector<SimFault> faults, Call call) {
  if (!target) {
    return std::nullopt;
  }
  // The ticket lives on this stack frame and is handed back once the call returns, so a handler
  // must send its answers before returning and must not keep the reference.
  SimTicket ticket(std::move(faults));
  call(*target, ticket);
  return ticket;
}

}  // namespace

std::optional<SimTicket> SimCloudFiles::raise_fetch_data(const CloudFileRequest& request,
                                                         const FetchDataParams& params,
                                                         std::vector<SimFault> faults) {
  // handler() returns a copy taken under the lock. It keeps the handler alive for the whole call,
  // and with the mutex free again the handler may itself disconnect.
  return answer(handler(), std::move(faults),
                [&](CloudFilesHandler& h, SimTicket& t) { h.fetch_data(request, params, t); });
}

// Takes no fault list, so the ticket starts without injected faults.
std::optional<SimTicket> SimCloudFiles::raise_validate_data(const CloudFileRequest& request) {
  return answer(handler(), {},
                [&](CloudFilesHandler& h, SimTicket& t) { h.validate_data(request, t); });
}

std::optional<SimTicket> SimCloudFiles::raise_fetch_placeholders(const CloudFileRequest& request,
                                                                 std::vector<SimFault> faults) {
  return answer(handler(), std::move(faults),
                [&](CloudFilesHandler& h, SimTicket& t) { h.fetch_placeholders(request, t); });
}

std::optional<SimTicket> SimCloudFiles::raise_dehydrate(const CloudFileRequest& request,
                                                        std::vector<SimFault> faults) {
  return answer(handler(), std::move(faults),
                [&](CloudFilesHandler& h, SimTicket& t) { h.dehydrate(request, t); });
}

// Arrives at the handler as remove(), since delete is a reserved word in C++. It does not lead to
// raise_deleted(); a test that wants that notification raises it separately, and the same goes for
// dehydrate and rename.
std::optional<SimTicket> SimCloudFiles::raise_delete(const CloudFileRequest& request,
                                                     const DeleteParams& params,
                                                     std::vector<SimFault> faults) {
  return answer(handler(), std::move(faults),
                [&](CloudFilesHandler& h, SimTicket& t) { h.remove(request, params, t); });
}

std::optional<SimTicket> SimCloudFiles::raise_rename(const CloudFileRequest& request,
                                                     const RenameParams& params,
                                                     std::vector<SimFault> faults) {
  return answer(handler(), std::move(faults),
                [&](CloudFilesHandler& h, SimTicket& t) { h.rename(request, params, t); });
}

namespace {

template <class Call>
bool notify(const std::shared_ptr<CloudFilesHandler>& target, Call call) {
  if (!target) {
    return false;
  }
  // The true returned after this says only that a handler was called, not what it did with the
  // notification.
  call(*target);
  return true;
}

}  // namespace

// Does not touch a ticket from an earlier fetch. raise_fetch_data() blocks until the handler
// returns, so cancelling in mid-fetch takes another thread or a call from inside the handler.
bool SimCloudFiles::raise_cancel_fetch_data(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.cancel_fetch_data(request); });
}

bool SimCloudFiles::raise_cancel_fetch_placeholders(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.cancel_fetch_placeholders(request); });
}

bool SimCloudFiles::raise_opened(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.opened(request); });
}

bool SimCloudFiles::raise_closed(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.closed(request); });
}

bool SimCloudFiles::raise_dehydrated(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.dehydrated(request); });
}

bool SimCloudFiles::raise_deleted(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.deleted(request); });
}

bool SimCloudFiles::raise_renamed(const CloudFileRequest& request) {
  return notify(handler(), [&](CloudFilesHandler& h) { h.renamed(request); });
}

}  // namespace vx::platform::sim
