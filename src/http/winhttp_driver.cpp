/*
 * Runs asynchronous WinHTTP requests from one thread that loops over an asio context. Calls for a
 * transfer and WinHTTP's callbacks only queue work there, and while the thread runs, that work
 * alone touches the map of active transfers. A transfer enters the map in start(); after each
 * event settle() either closes and drops it or sees to its timer. open() must succeed before a
 * request can go out, and the destructor joins the thread before it touches the map itself.
 */
#include "http/winhttp_driver.h"

#include <asio/post.hpp>
#include <mutex>
#include <system_error>

// After Asio, which brings winsock2.h before windows.h.
#include <windows.h>
#include <winhttp.h>

#include "platform/windows/wide_text.h"

namespace vx::detail {

// Where WinHTTP's threads leave their reports for the driver's thread; it
// outlives the driver, since WinHTTP may report after the driver is gone.
class WinHttpInbox {
 public:
  explicit WinHttpInbox(WinHttpDriver* driver, asio::io_context& io) : driver_(driver), io_(&io) {}

  // The lock covers both the check and the queuing, so once close() has returned no handler
  // pointing to a dead driver can be added. Queuing never runs the handler in place, so a report
  // made inside a WinHTTP call does not re-enter the transfer.
  void post(std::shared_ptr<WinHttpTransfer> transfer, WinHttpNotice notice) {
    std::lock_guard lock(mutex_);
    if (driver_ != nullptr) {
      asio::post(*io_, [driver = driver_, transfer = std::move(transfer), notice] {
        driver->notice(transfer, notice);
      });
    }
  }
  // No report is queued from now on.
  void close() {
    std::lock_guard lock(mutex_);
    driver_ = nullptr;
  }

 private:
  std::mutex mutex_;
  WinHttpDriver* driver_;
  asio::io_context* io_;
};

namespace {

// What a request handle carries as its context: WinHTTP may write into the
// transfer's buffers until it reports the handle closing, so the context
// keeps the transfer alive until then.
struct RequestContext {
  std::shared_ptr<WinHttpInbox> inbox;
  std::shared_ptr<WinHttpTransfer> transfer;
};

// Touches no transfer state, as it may run on a thread of WinHTTP's. What `info` points to is
// copied at once, because the notice is read later on the driver's thread.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (context == 0) {
    return;  // the session or a connection handle
  }
  auto* request = reinterpret_cast<RequestContext*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    // This is the last callback for the handle, so nothing uses the context afterwards. If it
    // holds the last reference, the transfer is destroyed here.
    delete request;
    return;
  }
  WinHttpNotice notice;
  notice.status = status;
  notice.length = length;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      if (info != nullptr && length >= sizeof(DWORD)) {
        notice.value = *static_cast<const DWORD*>(info);
      }
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      if (info != nullptr) {
        notice.error = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
      }
      break;
    default:
      break;
  }
  request->inbox->post(request->transfer, notice);
}

// The handle reports include the closing one, without which no request context would be freed.
constexpr DWORD kReports = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                           WINHTTP_CALLBACK_FLAG_SECURE_FAILURE;

}  // namespace

std::shared_ptr<HttpDriver> make_driver(const RuntimeHandle& runtime, HttpClientOptions options) {
  return std::make_shared<WinHttpDriver>(runtime, std::move(options));
}

WinHttpDriver::WinHttpDriver(const RuntimeHandle& runtime, HttpClientOptions options)
    : HttpDriver(runtime, std::move(options)), inbox_(std::make_shared<WinHttpInbox>(this, io_)) {}

Result<void, HttpError> WinHttpDriver::open() {
  const auto failure = [](std::string why) {
    return err(HttpError(HttpError::Kind::Setup, "failed to build HTTP client: " + std::move(why) +
                                                     " (error " + std::to_string(GetLastError()) +
                                                     ")"));
  };
  const std::wstring agent = platform::windows::to_wide(options().user_agent);
  const wchar_t* agent_name = agent.empty() ? nullptr : agent.c_str();
  session_ = WinHttpOpen(agent_name, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session_ == nullptr) {
    // Before Windows 8.1 the system's proxy settings are asked for this way.
    session_ = WinHttpOpen(agent_name, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  if (session_ == nullptr) {
    return failure("WinHTTP could not open a session");
  }
  // Set before any connection or request is opened, since those handles inherit the session's
  // callback.
  if (WinHttpSetStatusCallback(session_, &on_status, kReports, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    return failure("WinHTTP refused the status callback");
  }
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetOption(session_, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never))) {
    return failure("WinHTTP cannot turn redirects off");
  }
  // The driver's timer keeps the limits; WinHTTP's own only stop a
  // connection attempt, where Windows honours them.
  const int connect_ms =
      options().connect_timeout ? static_cast<int>(options().connect_timeout->count()) : 60'000;
  // Zero means no limit for resolving, sending and receiving; connecting gets 60 seconds when the
  // options name no limit.
  WinHttpSetTimeouts(session_, 0, connect_ms, 0, 0);
  // Without this guard run() would return as soon as the queue was empty, so it has to exist
  // before the thread starts.
  work_.emplace(io_.get_executor());
  try {
    thread_ = std::thread([this] { io_.run(); });
  } catch (const std::system_error& e) {
    return failure(e.what());
  }
  return {};
}

WinHttpDriver::~WinHttpDriver() {
  // The order matters: first no new reports, then the loop stops and the thread is joined, and
  // only then may active_ be touched from here. Work still queued is not run.
  inbox_->close();
  work_.reset();
  io_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
  for (auto& [key, active] : active_) {
    active->transfer->abandon(
        HttpError(HttpError::Kind::Cancelled, "the HTTP client was shut down"));
    active->transfer->close_handles();
  }
  active_.clear();
  if (session_ != nullptr) {
    WinHttpCloseHandle(session_);
  }
}

void WinHttpDriver::post(std::function<void()> work) {
  asio::post(io_, std::move(work));
}

Result<std::shared_ptr<Transfer>, HttpError> WinHttpDriver::begin(HttpRequest request, UrlParts url,
                                                                  Sender<TransferEvent> events) {
  auto transfer = std::make_shared<WinHttpTransfer>(std::move(request), std::move(url),
                                                    std::move(events), options());
  post([this, transfer] { start(transfer); });
  return std::shared_ptr<Transfer>(std::move(transfer));
}

void WinHttpDriver::grant_chunks(std::shared_ptr<Transfer> transfer, int count) {
  post([this, transfer = std::static_pointer_cast<WinHttpTransfer>(std::move(transfer)), count] {
    // The transfer may have ended, and its handles been closed, while the grant was queued. The
    // captured pointer keeps it alive, so no other transfer can have taken its address.
    if (active_.count(transfer.get()) != 0) {
      transfer->grant_chunks(count);
      settle(transfer);
    }
  });
}

void WinHttpDriver::remove(std::shared_ptr<Transfer> transfer) {
  post([this, transfer = std::static_pointer_cast<WinHttpTransfer>(std::move(transfer))] {
    if (active_.count(transfer.get()) != 0) {
      transfer->abandon(HttpError(HttpError::Kind::Cancelled, "the request was cancelled"));
      settle(transfer);
    }
  });
}

void WinHttpDriver::notice(const std::shared_ptr<WinHttpTransfer>& transfer,
                           const WinHttpNotice& notice) {
  if (active_.count(transfer.get()) != 0) {
    transfer->on_notice(notice);
    settle(transfer);
  }
}

void WinHttpDriver::start(const std::shared_ptr<WinHttpTransfer>& transfer) {
  active_.emplace(transfer.get(),
                  std::make_unique<Active>(Active{transfer, asio::steady_timer(io_)}));
  // Belongs to the request handle once start() returns true, even if the send failed, and the
  // closing callback frees it. On false the handle never took it, so it is freed here.
  auto* context = new RequestContext{inbox_, transfer};
  if (!transfer->start(session_, context)) {
    delete context;
  }
  settle(transfer);
}

void WinHttpDriver::settle(const std::shared_ptr<WinHttpTransfer>& transfer) {
  const auto found = active_.find(transfer.get());
  if (found == active_.end()) {
    return;
  }
  Active& active = *found->second;
  if (transfer->ended()) {
    transfer->close_handles();
    active_.erase(found);
    return;
  }
  // The timer is only ever brought forward: a wait that comes due is never
  // put off by later events, and one that finds nothing is set again.
  const auto next = transfer->next_check();
  // With a wait armed for second 10, a next check at 15 changes nothing, while one at 5 sets the
  // timer anew. The replaced wait then completes with an error, which its handler ignores.
  if (next >= active.armed) {
    return;
  }
  active.armed = next;
  active.timer.expires_at(next);
  active.timer.async_wait(
      [this, weak = std::weak_ptr<WinHttpTransfer>(transfer)](const asio::error_code& error) {
        if (!error) {
          on_timer(weak);
        }
      });
}

void WinHttpDriver::on_timer(const std::weak_ptr<WinHttpTransfer>& weak) {
  const auto transfer = weak.lock();
  if (!transfer) {
    return;
  }
  const auto found = active_.find(transfer.get());
  if (found == active_.end()) {
    return;
  }
  // The wait has fired, so nothing is armed; without this reset settle() would compare against a
  // past moment and not set the timer again.
  found->second->armed = TransferLimits::TimePoint::max();
  transfer->check_limits();
  settle(transfer);
}

}  // namespace vx::detail
