/*
 * Feeds what libcurl reports about one exchange into the Transfer base class. libcurl calls the
 * static callbacks with the object as `self`; header lines, body pieces and upload reads pass
 * through them. The body is held back by credit: on_body pauses the handle when none is left, and
 * grant_chunks resumes it. finish_with then turns libcurl's result code into either a normal end
 * or an HttpError.
 */
#include "http/curl_transfer.h"

#include <curl/curl.h>

#include "log/log.h"

namespace vx::detail {
namespace {

// The total time limit and the low-speed rule both surface as CURLE_OPERATION_TIMEDOUT, so both
// become Timeout. Codes not listed count as Transfer, for example CURLE_ABORTED_BY_CALLBACK after
// on_upload gives up.
HttpError::Kind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpError::Kind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpError::Kind::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpError::Kind::Setup;
    default:
      return HttpError::Kind::Transfer;
  }
}

}  // namespace

// The buffer starts zeroed so that finish_with can tell from its first byte whether libcurl wrote
// a message.
CurlTransfer::CurlTransfer(HttpRequest request, UrlParts url, Sender<TransferEvent> events)
    : Transfer(std::move(request), std::move(url), std::move(events)),
      error_buffer_(CURL_ERROR_SIZE + 1, '\0') {}

// The handle goes first because libcurl does not copy the header list and may refer to it until
// cleanup. Freeing a null list is allowed.
CurlTransfer::~CurlTransfer() {
  if (easy_ != nullptr) {
    curl_easy_cleanup(easy_);
  }
  curl_slist_free_all(header_list_);
}

std::size_t CurlTransfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  static_cast<CurlTransfer*>(self)->header_line(std::string_view(data, size * count));
  return size * count;
}

std::size_t CurlTransfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  // Runs ahead of the credit check, so the head does not wait for body credit. A paused piece
  // comes back through this function, so this call repeats.
  transfer->send_head(transfer->status());
  if (!transfer->has_credit()) {
    transfer->hold();
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the bytes until grant_chunks()
  }
  transfer->deliver(std::string_view(data, size * count));
  return size * count;
}

std::size_t CurlTransfer::on_upload(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const std::size_t filled = transfer->read_upload(data, size * count);
  // Returning 0 tells libcurl the upload is complete, so a source that came up short must abort
  // instead.
  if (filled == 0 && transfer->upload_short()) {
    return CURL_READFUNC_ABORT;
  }
  return filled;
}

int CurlTransfer::on_debug(CURL*, int type, char* data, std::size_t size, void*) {
  // Only libcurl's own remarks: header and data traffic may carry tokens.
  if (type == CURLINFO_TEXT) {
    std::string_view text(data, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    log::write(log::Level::Debug, log::kHttpLibrary, std::string(text));
  }
  return 0;
}

std::uint16_t CurlTransfer::status() const {
  // libcurl writes a long here, and the value stays 0 while no response code has been received.
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<std::uint16_t>(status);
}

void CurlTransfer::grant_chunks(int count) {
  // Credit has to be added before resuming, since curl_easy_pause can call on_body before it
  // returns.
  if (grant(count)) {
    curl_easy_pause(easy_, CURLPAUSE_CONT);  // may deliver the held bytes right here
  }
}

void CurlTransfer::finish_with(int code) {
  if (ended()) {
    return;
  }
  // CURLE_OK only means the exchange completed: a 404 also ends here, as a finish with status 404.
  if (code == CURLE_OK) {
    finish(status());
    return;
  }
  const auto curl_code = static_cast<CURLcode>(code);
  std::string detail = curl_easy_strerror(curl_code);
  if (error_buffer_[0] != '\0') {
    detail += " (" + std::string(error_buffer_.data()) + ")";
  }
  fail(kind_of(curl_code), std::move(detail));
}

}  // namespace vx::detail
