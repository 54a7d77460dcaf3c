// The Windows build has no HTTP driver yet (WinHTTP comes next): creating a
// client fails with a clear error, so nothing below is ever reached with a
// live transfer.
#include "http/curl_driver.h"
#include "http/transfer.h"

namespace vx::detail {

Result<std::shared_ptr<CurlDriver>, HttpError> CurlDriver::start(const RuntimeHandle&,
                                                                 HttpClientOptions) {
  return err(HttpError(HttpError::Kind::Transfer, "this Windows build has no HTTP driver"));
}

CurlDriver::~CurlDriver() = default;
void CurlDriver::add(std::shared_ptr<Transfer>) {}
void CurlDriver::grant_chunks(std::shared_ptr<Transfer>, int) {}
void CurlDriver::remove(std::shared_ptr<Transfer>) {}

Result<std::shared_ptr<Transfer>, HttpError> Transfer::create(HttpRequest, const HttpClientOptions&,
                                                              Sender<TransferEvent>) {
  return err(HttpError(HttpError::Kind::Transfer, "this Windows build has no HTTP driver"));
}

Transfer::~Transfer() = default;
void Transfer::recycle(std::string) {}

}  // namespace vx::detail
