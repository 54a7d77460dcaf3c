/*
 * Checks a request before it is sent, then reports its exchange as a stream of events: a head,
 * body pieces and an end. Header lines gather until send_head() moves them into the head event;
 * each piece spends one credit, which grant() pays back as the reader catches up. finish(), fail()
 * and abandon() all go through end(), which lets only the first of them through. The spare pieces
 * are the only state under a lock, since the reader may return them from another thread.
 */
#include "http/transfer.h"

#include <algorithm>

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

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos ||
         text.find('\0') != std::string_view::npos;
}

}  // namespace

Result<UrlParts, HttpError> check_request(const HttpRequest& request) {
  const std::string url = request.full_url();
  const auto refuse = [&](const char* why) {
    return err(HttpError(HttpError::Kind::Setup, "error building request for url (" +
                                                     redact_url_for_messages(url) + "): " + why));
  };
  // parse_url() does not look for control characters, so they have to be refused here.
  if (has_line_break(url)) {
    return refuse("the url contains a line break");
  }
  auto parts = parse_url(url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    return refuse("only http and https urls are accepted");
  }
  if (parts->host.empty()) {
    return refuse("the url names no host");
  }
  if (!parts->userinfo.empty()) {
    return refuse("the url carries credentials");
  }
  for (const auto& header : request.headers()) {
    // A colon in the name would move the place where the name ends: "a:b" with value "c" would
    // read as header "a" with value "b: c".
    if (header.name.empty() || has_line_break(header.name) || has_line_break(header.value) ||
        header.name.find(':') != std::string::npos) {
      return refuse("a header name or value is not sendable");
    }
  }
  return std::move(*parts);
}

// Members are initialised in the order the class declares them, which lets full_url_ read request_
// and safe_url_ read full_url_.
Transfer::Transfer(HttpRequest request, UrlParts url, Sender<TransferEvent> events)
    : request_(std::move(request)),
      url_(std::move(url)),
      full_url_(request_.full_url()),
      safe_url_(redact_url_for_messages(full_url_)),
      events_(std::move(events)) {
  if (request_.has_streamed_body()) {
    upload_size_ = request_.stream_size();
    upload_ = request_.take_stream();
  }
}

Transfer::~Transfer() = default;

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

void Transfer::header_line(std::string_view line) {
  if (line.rfind("HTTP/", 0) == 0) {
    response_headers_.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    response_headers_.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
}

void Transfer::send_head(std::uint16_t status) {
  if (head_sent_) {
    return;
  }
  head_sent_ = true;
  events_.try_send(HeadEvent{status, std::move(response_headers_)});
}

void Transfer::deliver(std::string_view bytes) {
  std::string piece = spare_piece();
  piece.assign(bytes.data(), bytes.size());
  deliver_piece(std::move(piece));
}

void Transfer::deliver_piece(std::string piece) {
  // The credit is what keeps the channel from filling up: the result of try_send() is not looked
  // at, so the caller must have seen has_credit() first.
  --credit_;
  events_.try_send(ChunkEvent{std::move(piece)});
}

bool Transfer::grant(int count) {
  credit_ += count;
  // Clearing held_ makes this true once per hold, so a later grant does not restart a body that
  // already flows.
  if (held_ && credit_ > 0) {
    held_ = false;
    return true;
  }
  return false;
}

std::size_t Transfer::read_upload(char* data, std::size_t room) {
  // A stream longer than its declared size is cut there. Once all is sent, room becomes 0, which
  // the check below tells apart from a stream that ran dry.
  room = static_cast<std::size_t>(std::min<std::uint64_t>(room, upload_left()));
  // Several small reads fill the buffer: a driver sends what one call hands
  // it as one piece, and the body should not go out in 4 KiB pieces.
  std::size_t filled = 0;
  while (filled < room) {
    const std::size_t want = std::min(room - filled, kUploadReadLimit);
    upload_->read(data + filled, static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(upload_->gcount());
    filled += got;
    // A short read means the stream ended or failed, but the bytes already read still go out;
    // upload_short_ is set by the next call, which then gets nothing.
    if (got < want) {
      break;
    }
  }
  if (filled == 0 && room > 0) {
    upload_short_ = true;  // the stream ended or failed before its declared size
  }
  uploaded_ += filled;
  return filled;
}

void Transfer::finish(std::uint16_t status) {
  send_head(status);
  end(std::nullopt);
}

void Transfer::fail(HttpError::Kind kind, std::string detail) {
  if (upload_short_) {
    detail = "the request body ended after " + std::to_string(uploaded_) + " of " +
             std::to_string(upload_size_) + " bytes";
  }
  if (head_sent_) {
    end(HttpError(kind == HttpError::Kind::Timeout ? kind : HttpError::Kind::Body,
                  "error reading response body from url (" + safe_url_ + "): " + detail));
  } else {
    end(HttpError(kind, "error sending request for url (" + safe_url_ + "): " + detail));
  }
}

void Transfer::abandon(HttpError reason) {
  end(std::move(reason));
}

void Transfer::end(std::optional<HttpError> failure) {
  // The first ending wins: abandon() after finish() sends nothing. The channel's capacity counts
  // on a single EndEvent.
  if (ended_) {
    return;
  }
  ended_ = true;
  if (failure) {
    log::debug(log::kHttpLibrary, "{}", failure->display());
  }
  events_.try_send(EndEvent{std::move(failure)});
}

}  // namespace vx::detail
