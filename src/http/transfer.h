// Internal: one request in flight, as both drivers keep it. The driver's
// own state (a libcurl easy handle, WinHTTP handles) lives in its subclass;
// this part holds what the awaiting side sees: the events it receives, the
// body pieces the driver may deliver ahead of the reader, the streamed
// upload, and the wording of failures.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/result.h"
#include "http/http_error.h"
#include "http/http_request.h"
#include "http/url_parts.h"
#include "runtime/channel.h"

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

// How many body pieces the driver may deliver ahead of the reader, from the
// start: a short answer arrives whole with its head, and a long one keeps
// streaming instead of waiting for the reader on every hand-over between
// threads. Memory stays bounded (pieces are at most kBodyBufferBytes).
inline constexpr int kBodyReadAhead = 16;
inline constexpr std::size_t kBodyBufferBytes = 64 * 1024;

// The head, the pieces read ahead and the end: try_send never finds the
// channel full.
inline constexpr std::size_t kTransferEventCapacity = kBodyReadAhead + 2;

// The URL of `request` when it may be sent: http or https with a host, no
// credentials, no line break in it or in a header, no header name that
// is empty or holds a colon.
Result<UrlParts, HttpError> check_request(const HttpRequest& request);

class Transfer {
 public:
  Transfer(HttpRequest request, UrlParts url, Sender<TransferEvent> events);
  virtual ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Any thread: a body piece the reader is done with. Its storage holds a
  // later piece; pieces allocated on the driver's thread and freed on a
  // worker made the allocator return memory and fault it in again for each
  // one.
  void recycle(std::string piece);

  // The driver's thread only, from here on.
  const HttpRequest& request() const { return request_; }
  const UrlParts& url() const { return url_; }
  const std::string& full_url() const { return full_url_; }
  const std::string& safe_url() const { return safe_url_; }

  // One line of the response head: a status line starts a new response
  // (after 100 Continue), a "Name: value" line adds a header.
  void header_line(std::string_view line);
  // Sends the head with the headers gathered so far; only the first call
  // counts.
  void send_head(std::uint16_t status);
  bool head_sent() const { return head_sent_; }

  // True iff the reader has room for another body piece.
  bool has_credit() const { return credit_ > 0; }
  // Hands a body piece to the reader. REQUIRES: has_credit().
  void deliver(std::string_view bytes);
  // As deliver(), taking a piece filled in place (see spare_piece()).
  void deliver_piece(std::string piece);
  // Storage for the next body piece, from the pieces handed back.
  std::string spare_piece();
  // The driver stopped delivering because the reader has no room.
  void hold() { held_ = true; }
  // The reader took `count` pieces: that many more may be delivered. True
  // iff the body was held back and may flow again.
  bool grant(int count);
  bool held() const { return held_; }

  // The streamed body: fills `data` with up to `room` bytes, read from the
  // stream in reads of at most 4096 bytes. Zero once all is sent, or when
  // the stream ended or failed early (upload_short() then).
  std::size_t read_upload(char* data, std::size_t room);
  bool streams_upload() const { return upload_ != nullptr; }
  bool upload_short() const { return upload_short_; }
  std::uint64_t upload_size() const { return upload_size_; }
  std::uint64_t upload_left() const { return upload_size_ - uploaded_; }

  // Ends the body normally (sends the head first if it has not gone yet).
  void finish(std::uint16_t status);
  // Ends the transfer with the failure of `kind` and `detail`, worded for
  // the phase it happened in: before the head, a failure to send the
  // request; after it, a failure to read the body (a time limit stays a
  // Timeout). A short upload stream replaces `detail`.
  void fail(HttpError::Kind kind, std::string detail);
  // The transfer was removed before it finished.
  void abandon(HttpError reason);
  bool ended() const { return ended_; }

 private:
  void end(std::optional<HttpError> failure);

  HttpRequest request_;
  UrlParts url_;
  std::string full_url_;
  std::string safe_url_;
  Sender<TransferEvent> events_;
  std::unique_ptr<std::istream> upload_;
  std::uint64_t upload_size_ = 0;
  std::uint64_t uploaded_ = 0;
  bool upload_short_ = false;
  std::vector<HttpHeader> response_headers_;
  bool head_sent_ = false;
  bool ended_ = false;
  int credit_ = kBodyReadAhead;  // body pieces the driver may still deliver
  bool held_ = false;
  std::mutex spare_mutex_;
  std::vector<std::string> spare_;  // at most kBodyReadAhead
};

}  // namespace vx::detail
