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

#include "error/result.h"
#include "http/http_client.h"
#include "http/transfer.h"
#include "runtime/runtime.h"

typedef void CURLM;

namespace vx::detail {

class CurlDriver {
 public:
  static Result<std::shared_ptr<CurlDriver>, HttpError> start(const RuntimeHandle& runtime,
                                                              HttpClientOptions options);
  // Stops the I/O thread; transfers still running end with Cancelled.
  ~CurlDriver();
  CurlDriver(const CurlDriver&) = delete;
  CurlDriver& operator=(const CurlDriver&) = delete;

  const RuntimeHandle& runtime() const { return runtime_; }
  const HttpClientOptions& options() const { return options_; }

  // Any thread.
  void add(std::shared_ptr<Transfer> transfer);
  void grant_chunks(std::shared_ptr<Transfer> transfer, int count);
  void remove(std::shared_ptr<Transfer> transfer);

 private:
  using Command = std::function<void()>;

  CurlDriver(const RuntimeHandle& runtime, HttpClientOptions options);
  void submit(Command command);
  void run();
  void run_commands();
  void collect_finished();
  void detach(CURL* easy);

  RuntimeHandle runtime_;
  HttpClientOptions options_;
  CURLM* multi_ = nullptr;

  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;

  // I/O thread only.
  std::map<CURL*, std::shared_ptr<Transfer>> active_;

  std::thread thread_;
};

}  // namespace vx::detail
