/*
 * Collects the parts of a request and joins the URL with its query. The setters return the request
 * for chaining. Bytes and a stream exclude each other: setting one kind of body clears the other.
 */
#include "http/http_request.h"

#include "http/url_encoding.h"

namespace vx {

HttpRequest& HttpRequest::header(std::string name, std::string value) & {
  // Appends without looking for the name, so a header added twice is kept twice.
  headers_.push_back({std::move(name), std::move(value)});
  return *this;
}

HttpRequest& HttpRequest::query(std::string name, std::string value) & {
  query_.emplace_back(std::move(name), std::move(value));
  return *this;
}

HttpRequest& HttpRequest::json(std::string text) & {
  return body(std::move(text), "application/json");
}

HttpRequest& HttpRequest::body(std::string bytes, std::string content_type) & {
  bytes_ = std::move(bytes);
  has_bytes_ = true;
  stream_.reset();
  return header("Content-Type", std::move(content_type));
}

HttpRequest& HttpRequest::stream_body(std::unique_ptr<std::istream> stream, std::uint64_t size) & {
  stream_ = std::move(stream);
  stream_size_ = size;
  bytes_.clear();
  has_bytes_ = false;
  return *this;
}

HttpRequest& HttpRequest::low_speed_limit(LowSpeedLimit limit) & {
  low_speed_ = limit;
  return *this;
}

std::string HttpRequest::full_url() const {
  if (query_.empty()) {
    return url_;
  }
  std::string out = url_;
  char separator = url_.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : query_) {
    out += separator;
    out += form_encode(name);
    out += '=';
    out += form_encode(value);
    separator = '&';
  }
  return out;
}

}  // namespace vx
