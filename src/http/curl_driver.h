// Internal: the libcurl multi handle and the I/O thread that drives it.
// Every libcurl call on a handle that is part of the multi handle happens
// on that thread; other threads hand it work as commands.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http/curl_transfer.h"
#include "http/http_driver.h"

typedef void CURLM;

namespace vx::detail {

class CurlDriver final : public HttpDriver {
 public:
  CurlDriver(const RuntimeHandle& runtime, HttpClientOptions options);
  ~CurlDriver() override;

  Result<std::shared_ptr<Transfer>, HttpError> begin(HttpRequest request, UrlParts url,
                                                     Sender<TransferEvent> events) override;
  void grant_chunks(std::shared_ptr<Transfer> transfer, int count) override;
  void remove(std::shared_ptr<Transfer> transfer) override;

 private:
  // Creates the multi handle and starts the I/O thread.
  Result<void, HttpError> open() override;
  using Command = std::function<void()>;

  void submit(Command command);
  void run();
  void run_commands();
  void collect_finished();
  void detach(CURL* easy);

  CURLM* multi_ = nullptr;

  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;

  // I/O thread only.
  std::map<CURL*, std::shared_ptr<CurlTransfer>> active_;

  std::thread thread_;
};

}  // namespace vx::detail
