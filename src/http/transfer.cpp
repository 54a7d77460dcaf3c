#include "http/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "log/log.h"

namespace vx::detail {
namespace {

constexpr std::size_t kUploadReadLimit = 4096;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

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

Transfer::Transfer(HttpRequest request, Sender<TransferEvent> events)
    : request_(std::move(request)),
      url_(request_.full_url()),
      safe_url_(redact_url_for_messages(url_)),
      events_(std::move(events)),
      error_buffer_(CURL_ERROR_SIZE + 1, '\0') {}

Transfer::~Transfer() {
  if (easy_ != nullptr) {
    curl_easy_cleanup(easy_);
  }
  curl_slist_free_all(header_list_);
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->response_headers_.clear();  // a new response (e.g. after 100 Continue)
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer->response_headers_.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->send_head();
  if (transfer->credit_ == 0) {
    transfer->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the bytes until grant_chunks()
  }
  --transfer->credit_;
  std::string piece = transfer->spare_piece();
  piece.assign(data, size * count);
  transfer->events_.try_send(ChunkEvent{std::move(piece)});
  return size * count;
}

std::size_t Transfer::on_upload(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  const std::uint64_t left = transfer->upload_size_ - transfer->uploaded_;
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
  if (room == 0) {
    return 0;
  }
  // libcurl sends what one call hands it as one piece, so the buffer is
  // filled from several reads (each at most kUploadReadLimit bytes) instead
  // of sending the body in 4 KiB pieces.
  std::size_t filled = 0;
  while (filled < room) {
    const std::size_t want = std::min(room - filled, kUploadReadLimit);
    transfer->upload_->read(data + filled, static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(transfer->upload_->gcount());
    filled += got;
    if (got < want) {
      break;
    }
  }
  if (filled == 0) {
    transfer->upload_short_ = true;  // the file ended or failed before `size` bytes
    return CURL_READFUNC_ABORT;
  }
  transfer->uploaded_ += filled;
  return filled;
}

int Transfer::on_debug(CURL*, int type, char* data, std::size_t size, void*) {
  // Only libcurl's own remarks: header and data traffic may carry tokens.
  if (type == CURLINFO_TEXT) {
    log::write(log::Level::Debug, log::kHttpLibrary,
               std::string(trim(std::string_view(data, size))));
  }
  return 0;
}

void Transfer::send_head() {
  if (head_sent_) {
    return;
  }
  head_sent_ = true;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  events_.try_send(HeadEvent{static_cast<std::uint16_t>(status), std::move(response_headers_)});
}

void Transfer::recycle(std::string piece) {
  std::lock_guard lock(spare_mutex_);
  if (spare_.size() < static_cast<std::size_t>(kBodyReadAhead)) {
    spare_.push_back(std::move(piece));
  }
}

std::string Transfer::spare_piece() {
  std::lock_guard lock(spare_mutex_);
  if (spare_.empty()) {
    return {};
  }
  std::string piece = std::move(spare_.back());
  spare_.pop_back();
  return piece;
}

void Transfer::grant_chunks(int count) {
  credit_ += count;
  if (paused_) {
    paused_ = false;
    curl_easy_pause(easy_, CURLPAUSE_CONT);  // may deliver the held bytes right here
  }
}

void Transfer::finish(int code) {
  if (ended_) {
    return;
  }
  ended_ = true;
  if (code == CURLE_OK) {
    send_head();
    events_.try_send(EndEvent{});
    return;
  }
  const HttpError failure = failure_for(code);
  log::debug(log::kHttpLibrary, "{}", failure.display());
  events_.try_send(EndEvent{failure});
}

void Transfer::abandon(HttpError reason) {
  if (!ended_) {
    ended_ = true;
    events_.try_send(EndEvent{std::move(reason)});
  }
}

HttpError Transfer::failure_for(int code) const {
  const auto curl_code = static_cast<CURLcode>(code);
  std::string detail = curl_easy_strerror(curl_code);
  if (upload_short_) {
    detail = "the request body ended after " + std::to_string(uploaded_) + " of " +
             std::to_string(upload_size_) + " bytes";
  } else if (error_buffer_[0] != '\0') {
    detail += " (" + std::string(error_buffer_.data()) + ")";
  }
  if (head_sent_) {
    return HttpError(
        curl_code == CURLE_OPERATION_TIMEDOUT ? HttpError::Kind::Timeout : HttpError::Kind::Body,
        "error reading response body from url (" + safe_url_ + "): " + detail);
  }
  return HttpError(kind_of(curl_code),
                   "error sending request for url (" + safe_url_ + "): " + detail);
}

}  // namespace vx::detail
