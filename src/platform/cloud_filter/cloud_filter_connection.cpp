/*
 * Connects sync roots to the Cloud Filter API and carries the platform's callbacks to a
 * CloudFilesHandler. The platform calls a function from kCallbacks; dispatch finds the Connection
 * through the callback's context, decodes the request and calls the handler, with a ticket where
 * an answer is wanted. The ticket's answers are encoded and go back through CfExecute, or through
 * CfReportProviderProgress for progress. TableCloudFiles owns the connections by key, and a count
 * of running callbacks, kept under each connection's own mutex, makes disconnect_sync_root wait
 * before it destroys one.
 */
#include "platform/cloud_filter/cloud_filter_connection.h"

#include <array>
#include <bit>
#include <condition_variable>
#include <map>
#include <mutex>

#include "log/log.h"
#include "platform/cloud_filter/cloud_filter_decode.h"
#include "platform/cloud_filter/cloud_filter_encode.h"
#include "platform/cloud_filter/cloud_filter_text.h"

namespace vx::platform::cf {
namespace {

// E_INVALIDARG: what an answer the platform cannot take fails with.
constexpr std::uint32_t kInvalidArgument = 0x80070057;

// The bits of the HRESULT are kept and only read as unsigned, so -2147024809 becomes 0x80070057,
// the form that describe takes.
OsError failure(const ErrorText& describe, const char* function, CfHresult hr) {
  const auto code = std::bit_cast<std::uint32_t>(hr);
  return {code, std::string(function) + ": " + describe(code)};
}

// One connected sync root: what its callbacks reach through their context.
// Lives until disconnect has seen the last callback leave.
struct Connection {
  const CloudFilterTable* table = nullptr;
  ErrorText describe;
  std::shared_ptr<CloudFilesHandler> handler;
  // Guards handler and running. Running reads the one and raises the other under a single lock, so
  // disconnect cannot slip in between.
  std::mutex mutex;
  std::condition_variable idle;
  int running = 0;
};

// The answers of one callback, sent through CfExecute with its keys.
class TableTicket final : public CloudFileTicket {
 public:
  TableTicket(const Connection& connection, const CF_CALLBACK_INFO& info,
              const CF_CALLBACK_PARAMETERS& params)
      : connection_(connection), info_(info), params_(params) {}

  // The range sent is offset and length, not data.size(), so for a success data must hold at least
  // length bytes. For any other status encode_transfer_data drops the buffer, and data may be
  // empty.
  Result<void, OsError> transfer_data(std::int64_t offset, std::int64_t length,
                                      std::span<const char> data, std::uint32_t status) override {
    return execute(encode_transfer_data(info_, data.data(), offset, length, status));
  }
  Result<void, OsError> report_progress(std::int64_t total, std::int64_t completed) override {
    const CfHresult hr = connection_.table->CfReportProviderProgress(
        info_.ConnectionKey, info_.TransferKey, total, completed);
    if (hr < 0) {
      return err(failure(connection_.describe, "CfReportProviderProgress", hr));
    }
    return {};
  }
  Result<void, OsError> transfer_placeholders(std::span<const PlaceholderCreateInfo> placeholders,
                                              std::int64_t total_count,
                                              bool disable_on_demand_population,
                                              std::uint32_t status) override {
    auto batch = PlaceholderBatch::encode(placeholders);
    // A batch that fails to encode returns before CfExecute, so nothing has been sent and the
    // handler can still answer with another call on the ticket.
    if (!batch) {
      return err(OsError{kInvalidArgument, batch.error()});
    }
    return execute(encode_transfer_placeholders(info_, *batch, total_count,
                                                disable_on_demand_population, status));
  }
  Result<void, OsError> ack_data(std::uint32_t status) override {
    // Only validation asks for this; the answer covers the range it named.
    return execute(encode_ack_data(info_, params_.ValidateData.RequiredFileOffset,
                                   params_.ValidateData.RequiredLength, status));
  }
  Result<void, OsError> ack_dehydrate(std::uint32_t status) override {
    return execute(encode_ack_dehydrate(info_, status));
  }
  Result<void, OsError> ack_delete(std::uint32_t status) override {
    return execute(encode_ack_delete(info_, status));
  }
  Result<void, OsError> ack_rename(std::uint32_t status) override {
    return execute(encode_ack_rename(info_, status));
  }

 private:
  // Takes the operation by value, so the info and params passed by address last for the whole
  // call. A negative HRESULT is a failure; zero and positive ones count as success.
  Result<void, OsError> execute(Operation op) {
    const CfHresult hr = connection_.table->CfExecute(&op.info, &op.params);
    if (hr < 0) {
      return err(failure(connection_.describe, "CfExecute", hr));
    }
    return {};
  }

  // References to the platform's callback arguments, not copies: a ticket is good only while its
  // callback runs, and the handler must not keep it after returning.
  const Connection& connection_;
  const CF_CALLBACK_INFO& info_;
  const CF_CALLBACK_PARAMETERS& params_;
};

// Counts a callback in and out of its connection, holding the handler
// meanwhile.
class Running {
 public:
  explicit Running(Connection& connection) : connection_(connection) {
    std::lock_guard lock(connection_.mutex);
    ++connection_.running;
    handler_ = connection_.handler;
  }
  ~Running() {
    // Dropped before counting out, so that once disconnect sees zero no callback still holds the
    // handler. If this was the last reference, the handler is also destroyed here without the
    // mutex held.
    handler_.reset();
    std::lock_guard lock(connection_.mutex);
    if (--connection_.running == 0) {
      // Notified under the lock: the waiting disconnect destroys the connection once it wakes, and
      // it cannot go on until the mutex is released, after idle was last touched.
      connection_.idle.notify_all();
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  CloudFilesHandler* handler() const { return handler_.get(); }

 private:
  Connection& connection_;
  std::shared_ptr<CloudFilesHandler> handler_;
};

// Runs `serve` for a callback whose information has our layout; any other
// is left unanswered, since not even its keys can be read.
template <class Serve>
void dispatch(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params, Serve serve) {
  // The null checks come first because layout_matches reads through info. The log reports size 0
  // for a null info.
  if (info == nullptr || params == nullptr || !layout_matches(*info)) {
    log::error(log::kPlatformCloudFilter,
               "Cloud Files callback of an unknown layout ignored (size {})",
               info == nullptr ? 0u : info->StructSize);
    return;
  }
  // The context is the Connection pointer that connect_sync_root gave to CfConnectSyncRoot. The
  // count held by running must cover all of serve, since it is what keeps disconnect from
  // destroying the connection meanwhile.
  auto& connection = *static_cast<Connection*>(info->CallbackContext);
  const Running running(connection);
  if (running.handler() == nullptr) {
    return;  // already disconnected
  }
  serve(*running.handler(), connection, decode_request(*info), *info, *params);
}

// Gives the handler a ticket made from the callback's arguments. Nothing is sent on the handler's
// behalf: if it returns without using the ticket, no answer goes out from here.
template <class Serve>
void answered(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params, Serve serve) {
  dispatch(
      info, params,
      [&](CloudFilesHandler& handler, const Connection& connection, const CloudFileRequest& request,
          const CF_CALLBACK_INFO& i, const CF_CALLBACK_PARAMETERS& p) {
        TableTicket ticket(connection, i, p);
        serve(handler, request, p, ticket);
      });
}

// For callbacks the handler only hears about: it gets the decoded request but no ticket, and the
// contents of the parameters are left unread.
template <class Notify>
void notified(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params, Notify notify) {
  dispatch(
      info, params,
      [&](CloudFilesHandler& handler, const Connection&, const CloudFileRequest& request,
          const CF_CALLBACK_INFO&, const CF_CALLBACK_PARAMETERS&) { notify(handler, request); });
}

void on_fetch_data(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  answered(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r, const CF_CALLBACK_PARAMETERS& p,
              CloudFileTicket& t) { h.fetch_data(r, decode_fetch_data(p), t); });
}

// The range is not handed to the handler; ack_data takes it from the parameters held by the
// ticket.
void on_validate_data(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  answered(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r, const CF_CALLBACK_PARAMETERS&,
              CloudFileTicket& t) { h.validate_data(r, t); });
}

void on_cancel_fetch_data(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  notified(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r) { h.cancel_fetch_data(r); });
}

void on_fetch_placeholders(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  answered(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r, const CF_CALLBACK_PARAMETERS&,
              CloudFileTicket& t) { h.fetch_placeholders(r, t); });
}

void on_cancel_fetch_placeholders(const CF_CALLBACK_INFO* info,
                                  const CF_CALLBACK_PARAMETERS* params) {
  notified(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r) { h.cancel_fetch_placeholders(r); });
}

void on_opened(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  notified(info, params, [](CloudFilesHandler& h, const CloudFileRequest& r) { h.opened(r); });
}

void on_closed(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  notified(info, params, [](CloudFilesHandler& h, const CloudFileRequest& r) { h.closed(r); });
}

void on_dehydrate(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  answered(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r, const CF_CALLBACK_PARAMETERS&,
              CloudFileTicket& t) { h.dehydrate(r, t); });
}

void on_dehydrated(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  notified(info, params, [](CloudFilesHandler& h, const CloudFileRequest& r) { h.dehydrated(r); });
}

void on_delete(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  answered(info, params,
           [](CloudFilesHandler& h, const CloudFileRequest& r, const CF_CALLBACK_PARAMETERS& p,
              CloudFileTicket& t) { h.remove(r, decode_delete(p), t); });
}

void on_deleted(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  notified(info, params, [](CloudFilesHandler& h, const CloudFileRequest& r) { h.deleted(r); });
}

// Uses dispatch directly because decode_rename also needs the callback information, for the volume
// name, and answered does not pass that on.
void on_rename(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  dispatch(info, params,
           [](CloudFilesHandler& h, const Connection& connection, const CloudFileRequest& r,
              const CF_CALLBACK_INFO& i, const CF_CALLBACK_PARAMETERS& p) {
             TableTicket ticket(connection, i, p);
             h.rename(r, decode_rename(i, p), ticket);
           });
}

void on_renamed(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params) {
  // The information names the file at its new path.
  notified(info, params, [](CloudFilesHandler& h, const CloudFileRequest& r) { h.renamed(r); });
}

// Thirteen callbacks and the end marker. CfConnectSyncRoot gets a pointer without a count, so the
// marker must stay last; a new entry goes before it and raises the array size.
constexpr std::array<CF_CALLBACK_REGISTRATION, 14> kCallbacks{{
    {CF_CALLBACK_TYPE_FETCH_DATA, on_fetch_data},
    {CF_CALLBACK_TYPE_VALIDATE_DATA, on_validate_data},
    {CF_CALLBACK_TYPE_CANCEL_FETCH_DATA, on_cancel_fetch_data},
    {CF_CALLBACK_TYPE_FETCH_PLACEHOLDERS, on_fetch_placeholders},
    {CF_CALLBACK_TYPE_CANCEL_FETCH_PLACEHOLDERS, on_cancel_fetch_placeholders},
    {CF_CALLBACK_TYPE_NOTIFY_FILE_OPEN_COMPLETION, on_opened},
    {CF_CALLBACK_TYPE_NOTIFY_FILE_CLOSE_COMPLETION, on_closed},
    {CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE, on_dehydrate},
    {CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE_COMPLETION, on_dehydrated},
    {CF_CALLBACK_TYPE_NOTIFY_DELETE, on_delete},
    {CF_CALLBACK_TYPE_NOTIFY_DELETE_COMPLETION, on_deleted},
    {CF_CALLBACK_TYPE_NOTIFY_RENAME, on_rename},
    {CF_CALLBACK_TYPE_NOTIFY_RENAME_COMPLETION, on_renamed},
    CF_CALLBACK_REGISTRATION_END,
}};

class TableCloudFiles final : public CloudFiles {
 public:
  TableCloudFiles(const CloudFilterTable& table, ErrorText describe)
      : table_(table), describe_(std::move(describe)) {}

  Result<ConnectionKey, OsError> connect_sync_root(const std::filesystem::path& sync_root,
                                                   std::shared_ptr<CloudFilesHandler> handler,
                                                   ConnectFlags flags) override {
    // On the heap, so the address given as callback context stays the same when ownership moves
    // into the map and out again.
    auto connection = std::make_unique<Connection>();
    connection->table = &table_;
    connection->describe = describe_;
    connection->handler = std::move(handler);
    const std::uint32_t connect_flags =
        (flags.require_process_info ? CF_CONNECT_FLAG_REQUIRE_PROCESS_INFO : 0) |
        (flags.require_full_file_path ? CF_CONNECT_FLAG_REQUIRE_FULL_FILE_PATH : 0);
    // Room beyond the key's assumed 8 bytes, so a wider key cannot write
    // past it; a wider key then fails the first callback's layout check.
    union {
      CF_CONNECTION_KEY key;
      std::array<std::int64_t, 8> room;
    } out{};
    const CfString path = path_to_platform(sync_root);
    // Held over the platform call and the insert, so no disconnect can run between them. A
    // callback that starts before the insert is fine, since it reaches the connection by context
    // and not through the map.
    std::lock_guard lock(mutex_);
    const CfHresult hr = table_.CfConnectSyncRoot(path.c_str(), kCallbacks.data(), connection.get(),
                                                  connect_flags, &out.key);
    if (hr < 0) {
      return err(failure(describe_, "CfConnectSyncRoot", hr));
    }
    connections_[out.key.value] = std::move(connection);
    return out.key.value;
  }

  // Must not be called from a callback of the same connection: that callback is itself counted in
  // running, so the wait would not end.
  Result<void, OsError> disconnect_sync_root(ConnectionKey key) override {
    // Declared before the lock on its mutex, so that on return the lock is released first and the
    // connection destroyed after it.
    std::unique_ptr<Connection> connection;
    {
      std::lock_guard lock(mutex_);
      auto found = connections_.find(key);
      if (found == connections_.end()) {
        return err(
            OsError{kInvalidArgument, "CfDisconnectSyncRoot: " + describe_(kInvalidArgument)});
      }
      const CfHresult hr = table_.CfDisconnectSyncRoot(CF_CONNECTION_KEY{key});
      if (hr < 0) {
        // The entry and its handler are left as they were, so disconnect can be tried again with
        // the same key.
        return err(failure(describe_, "CfDisconnectSyncRoot", hr));
      }
      // Taken out under the lock so that one caller owns it; the wait below then runs without
      // mutex_, and slow callbacks do not hold up other connections.
      connection = std::move(found->second);
      connections_.erase(found);
    }
    // The platform starts no callback once disconnected; those still
    // running hold the context and the handler until they leave.
    std::unique_lock lock(connection->mutex);
    connection->handler.reset();
    connection->idle.wait(lock, [&] { return connection->running == 0; });
    return {};
  }

 private:
  const CloudFilterTable& table_;
  ErrorText describe_;
  std::mutex mutex_;
  std::map<ConnectionKey, std::unique_ptr<Connection>> connections_;
};

}  // namespace

std::shared_ptr<CloudFiles> make_cloud_filter_connection(const CloudFilterTable& table,
                                                         ErrorText describe) {
  return std::make_shared<TableCloudFiles>(table, std::move(describe));
}

}  // namespace vx::platform::cf
