// Internal: a Transfer carried by WinHTTP's connection and request handles
// in asynchronous mode. WinHTTP reports on its own threads; the driver
// turns each report into a Notice and hands it to this transfer on the
// driver's thread, which makes every WinHTTP call of the transfer.
//
// The steps: send the request (and the streamed body, a piece per write),
// receive the head, then for each body piece ask how much is there and
// read it, while the reader has room; the driver's timer checks the limits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "http/transfer.h"
#include "http/transfer_limits.h"

namespace vx::detail {

// What one WinHTTP status report says, copied out of WinHTTP's buffers.
struct WinHttpNotice {
  std::uint32_t status = 0;
  std::uint32_t length = 0;  // bytes read, or the size of what a report points to
  std::uint32_t value = 0;   // bytes written or available, or TLS failure flags
  std::uint32_t error = 0;   // of a failed operation
};

class WinHttpTransfer : public Transfer {
 public:
  using Handle = void*;  // HINTERNET

  WinHttpTransfer(HttpRequest request, UrlParts url, Sender<TransferEvent> events,
                  const HttpClientOptions& options);
  ~WinHttpTransfer() override;

  // The driver's thread only, from here on.
  // Opens the handles under `session` and sends the request; `context` is
  // what WinHTTP hands back with each report of the request handle. True
  // iff WinHTTP holds `context` and will hand it back once more when the
  // request handle closes; otherwise the caller still owns it. A failure
  // ends the transfer.
  bool start(Handle session, void* context);
  void on_notice(const WinHttpNotice& notice);
  // The reader took `count` body pieces.
  void grant_chunks(int count);
  // Ends the transfer if one of its time limits ran out.
  void check_limits();
  TransferLimits::TimePoint next_check() const;
  // Closes the handles. WinHTTP may still use the buffers of this transfer
  // until it reports the request handle closing.
  void close_handles();

 private:
  Result<void, HttpError> open(Handle session);
  void send(void* context);
  void write_next();
  void receive();
  void on_headers();
  void ask_available();
  void read(std::uint32_t available);
  void on_read(std::uint32_t bytes);
  void end_of_body();
  void fail_with(std::uint32_t error);

  TransferLimits limits_;
  Handle connection_ = nullptr;
  Handle request_handle_ = nullptr;
  std::vector<char> upload_buffer_;  // the piece being written
  std::string reading_;              // the piece being read
  std::uint16_t status_ = 0;
  std::optional<std::uint64_t> declared_length_;
  std::uint64_t received_ = 0;
  std::uint32_t secure_failure_ = 0;  // WINHTTP_CALLBACK_STATUS_FLAG_* of a TLS failure
};

}  // namespace vx::detail
