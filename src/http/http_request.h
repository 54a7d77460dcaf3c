// HttpRequest: one request to send with HttpClient (move-only: it may own
// the stream of an upload). Built fluently:
//
//   auto request = HttpRequest(HttpMethod::Get, url)
//                      .query("cursor", cursor)
//                      .header("Authorization", bearer);
#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx {

enum class HttpMethod { Get, Post, Put, Delete };

struct HttpHeader {
  std::string name;
  std::string value;
};

// The rule that ends an exchange without a total time limit: it is aborted
// when fewer than `bytes_per_second` move (either way) on average over
// `window`. A transfer the reader holds back is never counted as slow.
struct LowSpeedLimit {
  std::uint32_t bytes_per_second = 1024;
  std::chrono::seconds window{30};
};

class HttpRequest {
 public:
  HttpRequest(HttpMethod method, std::string url) : method_(method), url_(std::move(url)) {}

  // Adds a header. An empty value is sent as an empty header ("Name:"),
  // not left out.
  HttpRequest& header(std::string name, std::string value) &;
  HttpRequest&& header(std::string name, std::string value) && {
    return std::move(header(std::move(name), std::move(value)));
  }
  // Adds a query parameter, form-encoded ("a b:c" -> "a+b%3Ac") and
  // appended to the URL in the order added.
  HttpRequest& query(std::string name, std::string value) &;
  HttpRequest&& query(std::string name, std::string value) && {
    return std::move(query(std::move(name), std::move(value)));
  }
  // A JSON text as the body, with Content-Type "application/json".
  HttpRequest& json(std::string text) &;
  HttpRequest&& json(std::string text) && { return std::move(json(std::move(text))); }
  // Raw bytes as the body, with the given Content-Type.
  HttpRequest& body(std::string bytes, std::string content_type) &;
  HttpRequest&& body(std::string bytes, std::string content_type) && {
    return std::move(body(std::move(bytes), std::move(content_type)));
  }
  // Streams the body from `stream` in reads of at most 4096 bytes, sent with
  // Content-Length `size`. The transfer fails if the stream ends or fails
  // before `size` bytes. Sets no Content-Type; add one with header().
  HttpRequest& stream_body(std::unique_ptr<std::istream> stream, std::uint64_t size) &;
  HttpRequest&& stream_body(std::unique_ptr<std::istream> stream, std::uint64_t size) && {
    return std::move(stream_body(std::move(stream), size));
  }

  // Replaces the client's total time limit for this request by `limit`: a
  // transfer of a large file over a slow link may take any time as long as
  // bytes keep moving; one that stalls ends with a Timeout. The client's
  // connect limit still applies.
  HttpRequest& low_speed_limit(LowSpeedLimit limit) &;
  HttpRequest&& low_speed_limit(LowSpeedLimit limit) && {
    return std::move(low_speed_limit(limit));
  }

  HttpMethod method() const { return method_; }
  // The URL with the query parameters appended.
  std::string full_url() const;
  const std::vector<HttpHeader>& headers() const { return headers_; }
  bool has_streamed_body() const { return stream_ != nullptr; }
  const std::string& bytes() const { return bytes_; }
  bool has_bytes() const { return has_bytes_; }
  std::uint64_t stream_size() const { return stream_size_; }
  std::unique_ptr<std::istream> take_stream() { return std::move(stream_); }
  // Nothing: the client's total time limit holds.
  const std::optional<LowSpeedLimit>& low_speed() const { return low_speed_; }

 private:
  HttpMethod method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> query_;
  std::vector<HttpHeader> headers_;
  std::string bytes_;
  bool has_bytes_ = false;
  std::unique_ptr<std::istream> stream_;
  std::uint64_t stream_size_ = 0;
  std::optional<LowSpeedLimit> low_speed_;
};

}  // namespace vx
