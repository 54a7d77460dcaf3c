// Building the libcurl handle of a Transfer from its request.
#include <curl/curl.h>

#include "http/transfer.h"
#include "log/log.h"

namespace vx::detail {
namespace {

// A NUL counts as well: the url and the header lines reach libcurl as C strings, which would end
// at it.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos ||
         text.find('\0') != std::string_view::npos;
}

}  // namespace

std::string redact_url_for_messages(const std::string& url) {
  CURLU* parts = curl_url();
  std::string out = "(invalid url)";
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    curl_url_set(parts, CURLUPART_USER, nullptr, 0);
    curl_url_set(parts, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(parts, CURLUPART_QUERY, nullptr, 0);
    curl_url_set(parts, CURLUPART_FRAGMENT, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(parts, CURLUPART_URL, &text, 0) == CURLUE_OK) {
      out = text;
      curl_free(text);
    }
  }
  curl_url_cleanup(parts);
  return out;
}

// configure() can report a failure, which a constructor cannot return. It also hands libcurl raw
// pointers to this object, so it runs once the transfer sits at its final heap address.
Result<std::shared_ptr<Transfer>, HttpError> Transfer::create(HttpRequest request,
                                                              const HttpClientOptions& options,
                                                              Sender<TransferEvent> events) {
  std::shared_ptr<Transfer> transfer(new Transfer(std::move(request), std::move(events)));
  VX_TRY(transfer->configure(options));
  return transfer;
}

// Translates the request and the client's options into settings of the easy handle. libcurl keeps
// pointers into this object (the error buffer, the header list, the callback data), so the handle
// must not be used once the transfer is gone.
Result<void, HttpError> Transfer::configure(const HttpClientOptions& options) {
  const auto setup_error = [&](std::string why) {
    return err(HttpError(HttpError::Kind::Setup,
                         "error building request for url (" + safe_url_ + "): " + std::move(why)));
  };
  easy_ = curl_easy_init();
  if (easy_ == nullptr) {
    return setup_error("libcurl could not create a handle");
  }
  if (has_line_break(url_)) {
    return setup_error("the url contains a line break");
  }
  curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
  // Leads from the easy handle back to its Transfer, through CURLINFO_PRIVATE.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // Without this libcurl may use signals to time out name lookups, which does not go well with
  // several threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer is delivered like any other response, so libcurl does not send the request on to
  // a place the server chose.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host; the option above checks the chain
  // that signed it.
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const auto& low_speed = request_.low_speed()) {
    // Zero means no total limit: a long stream may run for as long as it keeps moving fast enough.
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT,
                     static_cast<long>(low_speed->bytes_per_second));
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(low_speed->window.count()));
  } else {
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  }
  if (options.connect_timeout) {
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout->count()));
  }
  if (!options.user_agent.empty()) {
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, options.user_agent.c_str());
  }
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_.data());
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kBodyBufferBytes);
  if (log::enabled(log::Level::Debug, log::kHttpLibrary)) {
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &Transfer::on_debug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
  }

  // The headers: "Name;" is libcurl's spelling of a header with an empty
  // value; "Expect:" stops the 100-continue round trip on uploads.
  for (const auto& header : request_.headers()) {
    if (header.name.empty() || has_line_break(header.name) || has_line_break(header.value) ||
        header.name.find(':') != std::string::npos) {
      return setup_error("a header name or value is not sendable");
    }
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    // curl_slist_append() copies the line, so the local string may go. The list itself must
    // outlive the transfer, since CURLOPT_HTTPHEADER keeps only the pointer.
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  header_list_ = curl_slist_append(header_list_, "Expect:");
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);

  const HttpMethod method = request_.method();
  if (request_.has_streamed_body()) {
    upload_size_ = request_.stream_size();
    upload_ = request_.take_stream();
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Transfer::on_upload);
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    // CURLOPT_UPLOAD makes the request a PUT, while a POST without post fields takes its body from
    // the read callback. The size given up front lets libcurl announce a Content-Length.
    if (method == HttpMethod::Put) {
      curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload_size_));
    } else {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload_size_));
    }
  } else if (request_.has_bytes() || method == HttpMethod::Post) {
    // The size has to be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes;
    // otherwise libcurl would measure the text itself and stop at a NUL. A Post without a body
    // also comes here and sends zero bytes.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request_.bytes().size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request_.bytes().c_str());
  } else {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
  // Post fields turn the request into a POST, so the method's own word is put back here. This
  // changes only the word: a Get with bytes goes out as "GET" and keeps its body.
  if (method == HttpMethod::Delete) {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else if (method == HttpMethod::Put && !request_.has_streamed_body()) {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "PUT");
  } else if (method == HttpMethod::Get && request_.has_bytes()) {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "GET");
  }
  return {};
}

}  // namespace vx::detail
