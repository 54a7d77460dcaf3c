// Internal: what HttpClient asks of the platform's HTTP library. Each
// platform's driver file (libcurl on Linux, WinHTTP on Windows) defines
// make_driver and the subclass it returns; the driver owns a thread of its
// own on which the library's work happens.
#pragma once

#include <memory>

#include "error/result.h"
#include "http/http_client.h"
#include "http/transfer.h"
#include "runtime/runtime.h"

namespace vx::detail {

class HttpDriver;

// Defined by the platform's driver file: its driver, not started yet.
std::shared_ptr<HttpDriver> make_driver(const RuntimeHandle& runtime, HttpClientOptions options);

class HttpDriver {
 public:
  // The platform's driver, started. Fails only when the library or the
  // driver's thread cannot be set up.
  static Result<std::shared_ptr<HttpDriver>, HttpError> start(const RuntimeHandle& runtime,
                                                              HttpClientOptions options);
  // Stops the driver's thread; transfers still running end with Cancelled.
  virtual ~HttpDriver() = default;
  HttpDriver(const HttpDriver&) = delete;
  HttpDriver& operator=(const HttpDriver&) = delete;

  const RuntimeHandle& runtime() const { return runtime_; }
  const HttpClientOptions& options() const { return options_; }

  // Any thread. Starts sending `request`, whose URL check_request() gave as
  // `url`; what happens is reported to `events`. Fails when the library
  // cannot take the request.
  virtual Result<std::shared_ptr<Transfer>, HttpError> begin(HttpRequest request, UrlParts url,
                                                             Sender<TransferEvent> events) = 0;
  // Any thread. The reader took `count` pieces of the body of `transfer`.
  virtual void grant_chunks(std::shared_ptr<Transfer> transfer, int count) = 0;
  // Any thread. Stops `transfer`; if it had not ended, it ends Cancelled.
  virtual void remove(std::shared_ptr<Transfer> transfer) = 0;

 protected:
  HttpDriver(const RuntimeHandle& runtime, HttpClientOptions options)
      : runtime_(runtime), options_(std::move(options)) {}
  // Sets the library up and starts the driver's thread.
  virtual Result<void, HttpError> open() = 0;

 private:
  RuntimeHandle runtime_;
  HttpClientOptions options_;
};

}  // namespace vx::detail
