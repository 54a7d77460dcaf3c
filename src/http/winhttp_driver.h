// Internal: a WinHTTP session in asynchronous mode and the thread that
// makes every WinHTTP call of its transfers. WinHTTP reports on threads of
// its own, sometimes from inside the call that started an operation; the
// reports are only queued for the driver's thread, so no lock is ever held
// across a WinHTTP call. The same thread runs each transfer's timer, since
// under Wine WinHTTP keeps no time limit of its own.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "http/http_driver.h"
#include "http/winhttp_transfer.h"

namespace vx::detail {

class WinHttpInbox;

class WinHttpDriver final : public HttpDriver {
 public:
  WinHttpDriver(const RuntimeHandle& runtime, HttpClientOptions options);
  ~WinHttpDriver() override;

  Result<std::shared_ptr<Transfer>, HttpError> begin(HttpRequest request, UrlParts url,
                                                     Sender<TransferEvent> events) override;
  void grant_chunks(std::shared_ptr<Transfer> transfer, int count) override;
  void remove(std::shared_ptr<Transfer> transfer) override;

  // The driver's thread: what WinHTTP reported about `transfer`.
  void notice(const std::shared_ptr<WinHttpTransfer>& transfer, const WinHttpNotice& notice);

 private:
  // Opens the session and starts the driver's thread.
  Result<void, HttpError> open() override;
  struct Active {
    std::shared_ptr<WinHttpTransfer> transfer;
    asio::steady_timer timer;
    TransferLimits::TimePoint armed = TransferLimits::TimePoint::max();
  };

  void post(std::function<void()> work);
  // The driver's thread, from here on.
  void start(const std::shared_ptr<WinHttpTransfer>& transfer);
  // After anything happened to `transfer`: closes it once it has ended,
  // else makes sure its timer is due by the next moment a limit may run
  // out.
  void settle(const std::shared_ptr<WinHttpTransfer>& transfer);
  void on_timer(const std::weak_ptr<WinHttpTransfer>& weak);

  asio::io_context io_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::shared_ptr<WinHttpInbox> inbox_;
  WinHttpTransfer::Handle session_ = nullptr;
  std::map<const WinHttpTransfer*, std::unique_ptr<Active>> active_;  // the driver's thread
  std::thread thread_;
};

}  // namespace vx::detail
