// Internal: one request in flight. The libcurl easy handle and its
// callbacks belong to the driver's I/O thread; the awaiting side learns
// what happened through a small channel of events.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "error/result.h"
#include "http/http_client.h"
#include "http/http_error.h"
#include "http/http_request.h"
#include "runtime/channel.h"

typedef void CURL;
struct curl_slist;

namespace vx::detail {

struct HeadEvent {
  std::uint16_t status;
  std::vector<HttpHeader> headers;
};
struct ChunkEvent {
  std::string bytes;
};
struct EndEvent {
  std::optional<HttpError> failure;  // nothing: the body ended normally
};
using TransferEvent = std::variant<HeadEvent, ChunkEvent, EndEvent>;

// How many body pieces libcurl may deliver ahead of the reader, from the
// start: a short answer arrives whole with its head, and a long one keeps
// streaming instead of waiting for the reader on every hand-over between
// threads. Memory stays bounded (pieces are at most kBodyBufferBytes).
inline constexpr int kBodyReadAhead = 16;
inline constexpr long kBodyBufferBytes = 64 * 1024;

// The head, the pieces read ahead and the end: try_send never finds the
// channel full.
inline constexpr std::size_t kTransferEventCapacity = kBodyReadAhead + 2;

// scheme://host[:port]/path of `url`: no credentials, query or fragment,
// which may carry secrets (pre-signed signatures).
std::string redact_url_for_messages(const std::string& url);

class Transfer {
 public:
  // Builds the easy handle for `request`; fails for a URL or header that
  // cannot be sent safely.
  static Result<std::shared_ptr<Transfer>, HttpError> create(HttpRequest request,
                                                             const HttpClientOptions& options,
                                                             Sender<TransferEvent> events);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy() const { return easy_; }

  // Any thread: a body piece the reader is done with. Its storage holds a
  // later piece; pieces allocated on the I/O thread and freed on a worker
  // made the allocator return memory and fault it in again for each one.
  void recycle(std::string piece);

  // I/O thread only, from here on.
  // The reader took `count` pieces of the body: libcurl may deliver as
  // many more.
  void grant_chunks(int count);
  // libcurl finished the transfer with `code`.
  void finish(int code);
  // The transfer was removed before it finished.
  void abandon(HttpError reason);

 private:
  Transfer(HttpRequest request, Sender<TransferEvent> events);
  Result<void, HttpError> configure(const HttpClientOptions& options);

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_upload(char* data, std::size_t size, std::size_t count, void* self);
  static int on_debug(CURL*, int type, char* data, std::size_t size, void* self);

  void send_head();
  std::string spare_piece();
  HttpError failure_for(int code) const;

  HttpRequest request_;
  std::string url_;       // full URL handed to libcurl
  std::string safe_url_;  // the URL without query or credentials, for messages
  Sender<TransferEvent> events_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  std::unique_ptr<std::istream> upload_;
  std::uint64_t upload_size_ = 0;
  std::uint64_t uploaded_ = 0;
  bool upload_short_ = false;
  std::vector<HttpHeader> response_headers_;
  bool head_sent_ = false;
  bool ended_ = false;
  int credit_ = kBodyReadAhead;  // body pieces libcurl may still deliver
  bool paused_ = false;
  std::mutex spare_mutex_;
  std::vector<std::string> spare_;  // at most kBodyReadAhead
  std::vector<char> error_buffer_;
};

}  // namespace vx::detail
