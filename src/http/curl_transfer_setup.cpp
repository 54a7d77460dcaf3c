// Building the libcurl handle of a CurlTransfer from its request.
#include <curl/curl.h>

#include "http/curl_transfer.h"
#include "log/log.h"

namespace vx::detail {

// Construction and setup are separate steps because configure() can fail. In that case the
// half-built transfer is destroyed, and its destructor copes with a missing handle or list.
Result<std::shared_ptr<CurlTransfer>, HttpError> CurlTransfer::create(
    HttpRequest request, UrlParts url, const HttpClientOptions& options,
    Sender<TransferEvent> events) {
  std::shared_ptr<CurlTransfer> transfer(
      new CurlTransfer(std::move(request), std::move(url), std::move(events)));
  VX_TRY(transfer->configure(options));
  return transfer;
}

Result<void, HttpError> CurlTransfer::configure(const HttpClientOptions& options) {
  easy_ = curl_easy_init();
  if (easy_ == nullptr) {
    return err(HttpError(HttpError::Kind::Setup, "error building request for url (" + safe_url() +
                                                     "): libcurl could not create a handle"));
  }
  // libcurl copies string options such as this one and the user agent, so the temporary may die at
  // the end of the statement.
  curl_easy_setopt(easy_, CURLOPT_URL, full_url().c_str());
  // The handle stores the bare `this` here and in the callback data options below, so the object
  // must stay at its address for as long as the handle is in use.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with several
  // threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  // A low-speed rule replaces the total limit: 0 switches the latter off. With the default rule,
  // the transfer is aborted after staying below 1024 bytes per second for 30 seconds. This option
  // takes whole seconds, while the total limit is in milliseconds (30 s is passed as 30000).
  if (const auto& low_speed = request().low_speed()) {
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
  // libcurl keeps this pointer, so the vector must not be resized while the handle exists.
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_.data());
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(kBodyBufferBytes));
  if (log::enabled(log::Level::Debug, log::kHttpLibrary)) {
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &CurlTransfer::on_debug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
  }

  // The headers (check_request() made sure they are sendable): "Name;" is
  // libcurl's spelling of a header with an empty value; "Expect:" stops the
  // 100-continue round trip on uploads.
  for (const auto& header : request().headers()) {
    // An empty value for "X-Note" gives "X-Note;". Written as "X-Note:", libcurl would take it as
    // an order to leave that header out.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    // The line itself is copied into the list, but the handle only borrows the list, which
    // therefore lives until the destructor.
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  header_list_ = curl_slist_append(header_list_, "Expect:");
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);

  const HttpMethod method = request().method();
  const bool streamed = streams_upload();
  // The size is announced up front in both branches, so the upload goes out with a Content-Length.
  // CURLOPT_UPLOAD already makes the method PUT, which is why a streamed PUT needs no custom
  // method below.
  if (streamed) {
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &CurlTransfer::on_upload);
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    if (method == HttpMethod::Put) {
      curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload_size()));
    } else {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload_size()));
    }
  } else if (request().has_bytes() || method == HttpMethod::Post) {
    // The size must be set before COPYPOSTFIELDS, which copies the data at once: without it
    // libcurl would stop at the first zero byte. A POST without a body also comes here and sends
    // zero bytes.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request().bytes().size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request().bytes().c_str());
  } else {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
  // CUSTOMREQUEST changes only the method word; the options above decide how the body is sent. A
  // PUT with bytes is thus set up as a POST and renamed, and a DELETE without a body is a renamed
  // GET.
  if (method == HttpMethod::Delete) {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else if (method == HttpMethod::Put && !streamed) {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "PUT");
  } else if (method == HttpMethod::Get && request().has_bytes()) {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "GET");
  }
  return {};
}

}  // namespace vx::detail
