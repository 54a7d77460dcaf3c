// The Windows build has no HTTP driver yet (WinHTTP comes next): creating a
// client fails with a clear error, so no transfer is ever started.
#include "http/http_driver.h"

namespace vx::detail {
namespace {

class NoDriver final : public HttpDriver {
 public:
  NoDriver(const RuntimeHandle& runtime, HttpClientOptions options)
      : HttpDriver(runtime, std::move(options)) {}

  Result<std::shared_ptr<Transfer>, HttpError> begin(HttpRequest, UrlParts,
                                                     Sender<TransferEvent>) override {
    return err(HttpError(HttpError::Kind::Transfer, "this Windows build has no HTTP driver"));
  }
  void grant_chunks(std::shared_ptr<Transfer>, int) override {}
  void remove(std::shared_ptr<Transfer>) override {}

 private:
  Result<void, HttpError> open() override {
    return err(HttpError(HttpError::Kind::Transfer, "this Windows build has no HTTP driver"));
  }
};

}  // namespace

std::shared_ptr<HttpDriver> make_driver(const RuntimeHandle& runtime, HttpClientOptions options) {
  return std::make_shared<NoDriver>(runtime, std::move(options));
}

}  // namespace vx::detail
