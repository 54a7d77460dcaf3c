// Internal: a Transfer carried by a libcurl easy handle. The handle and its
// callbacks belong to the driver's I/O thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "http/transfer.h"

typedef void CURL;
struct curl_slist;

namespace vx::detail {

class CurlTransfer : public Transfer {
 public:
  // Builds the easy handle for `request`, whose URL check_request() passed.
  static Result<std::shared_ptr<CurlTransfer>, HttpError> create(HttpRequest request, UrlParts url,
                                                                 const HttpClientOptions& options,
                                                                 Sender<TransferEvent> events);
  ~CurlTransfer() override;

  CURL* easy() const { return easy_; }

  // I/O thread only, from here on.
  // The reader took `count` pieces of the body: libcurl may deliver as
  // many more.
  void grant_chunks(int count);
  // libcurl finished the transfer with `code`.
  void finish_with(int code);

 private:
  CurlTransfer(HttpRequest request, UrlParts url, Sender<TransferEvent> events);
  Result<void, HttpError> configure(const HttpClientOptions& options);

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_upload(char* data, std::size_t size, std::size_t count, void* self);
  static int on_debug(CURL*, int type, char* data, std::size_t size, void* self);

  std::uint16_t status() const;

  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  std::vector<char> error_buffer_;
};

}  // namespace vx::detail
