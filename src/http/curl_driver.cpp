/*
 * Runs all transfers on one thread that owns the libcurl multi handle. Other threads never touch
 * transfers directly: begin, grant_chunks and remove queue a command and wake the thread, which
 * runs it between two rounds of curl_multi_perform. mutex_ guards only the queue and the stop
 * flag; active_ needs no lock because just that thread uses it until it is joined. open() must
 * succeed before anything is submitted.
 */
#include "http/curl_driver.h"

#include <curl/curl.h>

#include <system_error>

namespace vx::detail {
namespace {

// libcurl's process-wide set-up, done once before the first handle exists.
bool curl_ready() {
  // A function-local static is initialised once even when threads race, and a failure is
  // remembered for later calls too.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

constexpr int kPollMilliseconds = 1000;

}  // namespace

std::shared_ptr<HttpDriver> make_driver(const RuntimeHandle& runtime, HttpClientOptions options) {
  return std::make_shared<CurlDriver>(runtime, std::move(options));
}

CurlDriver::CurlDriver(const RuntimeHandle& runtime, HttpClientOptions options)
    : HttpDriver(runtime, std::move(options)) {}

Result<void, HttpError> CurlDriver::open() {
  const auto failure = [](std::string why) {
    return err(HttpError(HttpError::Kind::Setup, "failed to build HTTP client: " + std::move(why)));
  };
  if (!curl_ready()) {
    return failure("libcurl could not be initialised");
  }
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    return failure("libcurl could not create a multi handle");
  }
  if (options().max_idle_connections) {
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS,
                      static_cast<long>(*options().max_idle_connections));
  }
  try {
    // The thread uses multi_ from its first round, so the handle has to be set up before this
    // point.
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    return failure(e.what());
  }
  return {};
}

CurlDriver::~CurlDriver() {
  {
    std::lock_guard lock(mutex_);
    // Set before the wake-up, so the woken thread sees it at the top of its loop.
    stopping_ = true;
  }
  if (thread_.joinable()) {
    curl_multi_wakeup(multi_);
    thread_.join();
  }
  // The thread has been joined, so active_ can be used here without a lock.
  for (auto& [easy, transfer] : active_) {
    curl_multi_remove_handle(multi_, easy);
    transfer->abandon(HttpError(HttpError::Kind::Cancelled, "the HTTP client was shut down"));
  }
  active_.clear();
  if (multi_ != nullptr) {
    curl_multi_cleanup(multi_);
  }
}

Result<std::shared_ptr<Transfer>, HttpError> CurlDriver::begin(HttpRequest request, UrlParts url,
                                                               Sender<TransferEvent> events) {
  VX_TRY_ASSIGN(auto transfer, CurlTransfer::create(std::move(request), std::move(url), options(),
                                                    std::move(events)));
  submit([this, transfer] {
    if (curl_multi_add_handle(multi_, transfer->easy()) != CURLM_OK) {
      transfer->abandon(HttpError(HttpError::Kind::Setup, "libcurl refused the request"));
      return;
    }
    // This entry keeps the transfer alive while libcurl works with its easy handle.
    active_[transfer->easy()] = transfer;
  });
  return std::shared_ptr<Transfer>(std::move(transfer));
}

void CurlDriver::grant_chunks(std::shared_ptr<Transfer> transfer, int count) {
  submit([this, transfer = std::static_pointer_cast<CurlTransfer>(std::move(transfer)), count] {
    // The transfer may have finished or been removed while the command was queued.
    if (active_.count(transfer->easy()) != 0) {
      transfer->grant_chunks(count);
    }
  });
}

void CurlDriver::remove(std::shared_ptr<Transfer> transfer) {
  submit([this, transfer = std::static_pointer_cast<CurlTransfer>(std::move(transfer))] {
    if (active_.count(transfer->easy()) != 0) {
      detach(transfer->easy());
      transfer->abandon(HttpError(HttpError::Kind::Cancelled, "the request was cancelled"));
    }
  });
}

void CurlDriver::submit(Command command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  // A wake-up sent while the thread is not polling makes its next poll return at once, so the
  // command does not wait out the timeout.
  curl_multi_wakeup(multi_);
}

void CurlDriver::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
    }
    run_commands();
    int running = 0;
    curl_multi_perform(multi_, &running);
    collect_finished();
    curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
  }
}

void CurlDriver::run_commands() {
  std::vector<Command> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapping the queue out lets commands run without the lock, so submit never waits for one to
    // finish.
    batch.swap(commands_);
  }
  for (auto& command : batch) {
    command();
  }
}

void CurlDriver::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    // Handle and result are copied first because removing the handle from the multi handle
    // invalidates `message`.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    auto found = active_.find(easy);
    if (found == active_.end()) {
      continue;
    }
    // Copies the shared pointer, since detach erases the map entry, which may be the last owner.
    auto transfer = found->second;
    detach(easy);
    transfer->finish_with(code);
  }
}

void CurlDriver::detach(CURL* easy) {
  curl_multi_remove_handle(multi_, easy);
  active_.erase(easy);
}

}  // namespace vx::detail
