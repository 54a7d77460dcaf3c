// HttpResponse: the status and headers of an answer, with the body still to
// be read. The body is read at most once, in one of three ways: whole
// (bytes), decoded to UTF-8 (text), or chunk by chunk (next_chunk), which
// keeps memory flat for large downloads. Dropping the response without
// reading its body ends the transfer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "http/http_error.h"
#include "http/http_request.h"
#include "runtime/runtime.h"

namespace vx {

namespace detail {
class TransferLink;
}

class HttpResponse {
 public:
  HttpResponse(std::uint16_t status, std::vector<HttpHeader> headers,
               std::shared_ptr<detail::TransferLink> body);
  HttpResponse(HttpResponse&&) noexcept = default;
  HttpResponse& operator=(HttpResponse&&) noexcept = default;
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  ~HttpResponse();

  std::uint16_t status() const { return status_; }
  bool is_success() const { return status_ >= 200 && status_ <= 299; }
  // The first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  const std::vector<HttpHeader>& headers() const { return headers_; }

  // The next piece of the body as it arrives; nothing at the end of the
  // body. Fails on a transfer error, the time limit, or cancellation.
  Task<Result<std::optional<std::string>, HttpError>> next_chunk();
  // Hands back a piece from next_chunk once it is used, so that its
  // storage holds a later piece (optional; saves an allocation per piece).
  void recycle(std::string piece);
  // The whole body.
  Task<Result<std::string, HttpError>> bytes();
  // The whole body as UTF-8, decoded from the charset named in the
  // Content-Type (UTF-8 when none is named or the name is unknown);
  // malformed sequences become U+FFFD.
  Task<Result<std::string, HttpError>> text();

 private:
  std::uint16_t status_;
  std::vector<HttpHeader> headers_;
  std::shared_ptr<detail::TransferLink> body_;
};

}  // namespace vx
