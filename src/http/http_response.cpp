/*
 * Reads the body of a response from its TransferLink, one event at a time. read_chunk turns events
 * into pieces, an end or an error; read_all joins the pieces, and read_text decodes the result.
 * These coroutines hold their own reference to the link, so a read under way does not depend on
 * the response object staying alive.
 */
#include "http/http_response.h"

#include <algorithm>
#include <cctype>

#include "http/charset.h"
#include "http/transfer_link.h"

namespace vx {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because tolower is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// What read_chunk yields once the body has ended.
Result<std::optional<std::string>, HttpError> end_of_body() {
  return std::optional<std::string>(std::nullopt);
}

Task<Result<std::optional<std::string>, HttpError>> read_chunk(
    std::shared_ptr<detail::TransferLink> link) {
  // A missing link, as in a moved-from response, reads like a body that has ended.
  if (!link || link->ended()) {
    co_return end_of_body();
  }
  auto event = co_await link->next_event();
  if (auto* chunk = std::get_if<detail::ChunkEvent>(&event)) {
    link->took_piece();
    co_return std::optional<std::string>(std::move(chunk->bytes));
  }
  if (auto* end = std::get_if<detail::EndEvent>(&event); end && end->failure) {
    co_return err(std::move(*end->failure));
  }
  co_return end_of_body();
}

Task<Result<std::string, HttpError>> read_all(std::shared_ptr<detail::TransferLink> link) {
  std::string body;
  for (;;) {
    auto chunk = co_await read_chunk(link);
    // An error discards what was gathered so far; callers never get a partial body.
    if (!chunk) {
      co_return err(std::move(chunk).error());
    }
    if (!chunk->has_value()) {
      co_return body;
    }
    body += **chunk;
    // The bytes have been copied into `body`, so the piece's storage can go back to the link for
    // reuse.
    link->recycle(std::move(**chunk));
  }
}

Task<Result<std::string, HttpError>> read_text(std::shared_ptr<detail::TransferLink> link,
                                               std::optional<std::string> charset) {
  auto bytes = co_await read_all(std::move(link));
  if (!bytes) {
    co_return err(std::move(bytes).error());
  }
  // Decoding waits for the whole body, so a character split between two pieces is seen in full.
  co_return detail::decode_to_utf8(*bytes, charset);
}

}  // namespace

HttpResponse::HttpResponse(std::uint16_t status, std::vector<HttpHeader> headers,
                           std::shared_ptr<detail::TransferLink> body)
    : status_(status), headers_(std::move(headers)), body_(std::move(body)) {}

HttpResponse::~HttpResponse() = default;

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  // The first match wins when a name occurs more than once.
  for (const auto& header : headers_) {
    if (same_name(header.name, name)) {
      return header.value;
    }
  }
  return std::nullopt;
}

Task<Result<std::optional<std::string>, HttpError>> HttpResponse::next_chunk() {
  return read_chunk(body_);
}

void HttpResponse::recycle(std::string piece) {
  if (body_) {
    body_->recycle(std::move(piece));
  }
}

Task<Result<std::string, HttpError>> HttpResponse::bytes() {
  return read_all(body_);
}

Task<Result<std::string, HttpError>> HttpResponse::text() {
  // The charset is settled before the read starts, since read_text has no access to the headers.
  // It stays empty without a Content-Type.
  std::optional<std::string> charset;
  if (auto content_type = header("Content-Type")) {
    charset = detail::charset_of(*content_type);
  }
  return read_text(body_, std::move(charset));
}

}  // namespace vx
