// The authorised, retried endpoints of the file-sync API.
#include <mutex>
#include <utility>

#include "api/api_client.h"
#include "api/api_shared.h"
#include "http/url_encoding.h"
#include "json/object_writer.h"

namespace vx {

// Each endpoint copies what it needs (client, URL, body) before returning
// its task, so the task does not depend on the ApiClient object it was
// called on; every attempt sends the same request anew.
struct ApiCalls {
  // Makes one attempt: send, check the response, decode the envelope. The first stage to fail ends
  // it with that stage's error, so only a response that passed the check is decoded.
  template <class T>
  static Task<SyncResult<ApiEnvelope<T>>> fetch_envelope(HttpClient http, HttpRequest request) {
    auto response = co_await send_request(std::move(http), std::move(request));
    if (!response) {
      co_return err(std::move(response).error());
    }
    auto checked = co_await ApiClient::check_response(std::move(response).value());
    if (!checked) {
      co_return err(std::move(checked).error());
    }
    co_return co_await ApiClient::decode_envelope<T>(std::move(checked).value());
  }

  // The counterpart of fetch_envelope for calls where only success or failure matters.
  static Task<SyncResult<void>> fetch_status(HttpClient http, HttpRequest request) {
    auto response = co_await send_request(std::move(http), std::move(request));
    if (!response) {
      co_return err(std::move(response).error());
    }
    auto checked = co_await ApiClient::check_response(std::move(response).value());
    if (!checked) {
      co_return err(std::move(checked).error());
    }
    co_return SyncResult<void>();  // the body is neither read nor decoded
  }

  // Runs `attempt` under the retry policy with the Authorization value of
  // the session's token, fetched once for the whole call. Without a session
  // nothing is sent. A refused token is remembered for renew_session().
  template <class T>
  static Task<SyncResult<T>> authorised(
      ApiClient self, std::function<Task<SyncResult<T>>(const std::string& auth)> attempt) {
    // Asked for outside the retry loop, so every attempt of this call carries the same token, even
    // if the session is renewed in the meantime.
    auto token = co_await self.shared_->session->access_token();
    if (!token) {
      co_return err(SyncError::auth_expired());
    }
    // The retry lambda refers to this string by reference. That holds because with_retry is
    // awaited here, which keeps this frame alive until the last attempt is over.
    const std::string auth = "Bearer " + token->access_token;
    auto result = co_await self.with_retry<T>([&] { return attempt(auth); });
    if (!result && result.error().is_auth_error()) {
      // The rejected token sits in state shared between copies of the client, hence the lock. It
      // covers only the assignment and is released before the coroutine ends; no co_await may be
      // put inside this block, or the lock would be held across a suspension.
      std::lock_guard lock(self.shared_->rejected_lock);
      self.shared_->rejected_token = token->access_token;
    }
    co_return result;
  }

  static Task<SyncResult<DeltaResponse>> get_delta(ApiClient self, std::string url,
                                                   std::string cursor) {
    // The lambda may run several times, so it builds a new request on each run and must not move
    // from `url` or `cursor`. Both are parameters held in this coroutine's frame, which outlasts
    // the awaited call.
    auto envelope = co_await authorised<ApiEnvelope<DeltaResponse>>(self, [&](const auto& auth) {
      return fetch_envelope<DeltaResponse>(
          self.http(),
          HttpRequest(HttpMethod::Get, url).query("cursor", cursor).header("Authorization", auth));
    });
    if (!envelope) {
      co_return err(std::move(envelope).error());
    }
    if (envelope->data) {
      co_return std::move(*envelope->data);
    }
    // The request itself succeeded but the envelope holds no data, so the error carries a fixed
    // status of 200 and the service's own text, or "empty response" when it gave none.
    co_return err(SyncError::api(200, envelope->error.value_or("empty response")));
  }

  static Task<SyncResult<std::string>> get_download_url(ApiClient self, std::string url) {
    auto envelope = co_await authorised<ApiEnvelope<DownloadInfo>>(self, [&](const auto& auth) {
      return fetch_envelope<DownloadInfo>(
          self.http(), HttpRequest(HttpMethod::Get, url).header("Authorization", auth));
    });
    if (!envelope) {
      co_return err(std::move(envelope).error());
    }
    if (envelope->data) {
      co_return std::move(envelope->data->download_url);
    }
    // Unlike get_delta, this uses a fixed text and does not pass on the envelope's error text.
    co_return err(SyncError::api(200, "missing download url"));
  }

  static Task<SyncResult<UploadInit>> upload_init(ApiClient self, std::string url,
                                                  std::string body) {
    auto envelope = co_await authorised<ApiEnvelope<UploadInit>>(self, [&](const auto& auth) {
      return fetch_envelope<UploadInit>(
          self.http(), HttpRequest(HttpMethod::Post, url).header("Authorization", auth).json(body));
    });
    if (!envelope) {
      co_return err(std::move(envelope).error());
    }
    if (envelope->data) {
      // Returned as decoded, so upload_url may be empty; the caller has to test for that before it
      // starts an upload.
      co_return std::move(*envelope->data);
    }
    co_return err(SyncError::api(200, "missing upload init data"));
  }

  // Serves calls whose answer has no data to return. Without a `body` the request is sent with no
  // JSON at all, as delete_file does.
  static Task<SyncResult<void>> status_only(ApiClient self, HttpMethod method, std::string url,
                                            std::optional<std::string> body) {
    co_return co_await authorised<void>(self, [&](const auto& auth) {
      HttpRequest request(method, url);
      request.header("Authorization", auth);
      if (body) {
        request.json(*body);
      }
      return fetch_status(self.http(), std::move(request));
    });
  }
};

Task<SyncResult<DeltaResponse>> ApiClient::get_delta(std::string cursor) const {
  return ApiCalls::get_delta(*this, url("/sync/delta"), std::move(cursor));
}

Task<SyncResult<std::string>> ApiClient::get_download_url(std::string file_id) const {
  // The id is encoded as a single path segment, since a "/" or "?" in it would otherwise change
  // which address is requested.
  return ApiCalls::get_download_url(*this, url("/sync/download/" + encode_path_segment(file_id)));
}

Task<SyncResult<UploadInit>> ApiClient::upload_init(std::string file_name, std::int64_t file_size,
                                                    std::string file_type,
                                                    std::string checksum) const {
  // Request bodies name their members in ascending byte order; text that is
  // not UTF-8 is replaced rather than refused.
  json::ObjectWriter body;
  body.add_string("checksum", checksum)
      .add_string("file_name", file_name)
      .add_integer("file_size", file_size)
      .add_string("file_type", file_type);
  // The task receives the finished text as its own string, because `body` is destroyed when this
  // function returns, possibly before the first attempt is sent.
  return ApiCalls::upload_init(*this, url("/sync/upload/init"), body.text());
}

Task<SyncResult<void>> ApiClient::complete_upload(std::string file_id) const {
  json::ObjectWriter body;
  // Here the id travels in the JSON body, so it needs no path encoding, unlike in delete_file.
  body.add_string("file_id", file_id);
  return ApiCalls::status_only(*this, HttpMethod::Post, url("/sync/upload/complete"), body.text());
}

Task<SyncResult<void>> ApiClient::delete_file(std::string file_id) const {
  return ApiCalls::status_only(*this, HttpMethod::Delete,
                               url("/sync/files/" + encode_path_segment(file_id)), std::nullopt);
}

}  // namespace vx
