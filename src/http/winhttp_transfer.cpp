/*
 * Carries one HTTP request through an asynchronous WinHTTP handle, step by step. start() opens the
 * handles and sends; from then on each completion notice picks the next step: write a piece of the
 * upload, receive the head, ask how much body is there, read it, deliver it. A reader out of
 * credit stops that chain until grant_chunks() takes it up again. The methods take no lock, so
 * they rely on being called from one thread at a time.
 */
#include "http/winhttp_transfer.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <limits>

#include "http/winhttp_errors.h"
#include "platform/windows/wide_text.h"

namespace vx::detail {
namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

constexpr std::size_t kUploadPieceBytes = 64 * 1024;

const wchar_t* verb_of(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get:
      return L"GET";
    case HttpMethod::Post:
      return L"POST";
    case HttpMethod::Put:
      return L"PUT";
    case HttpMethod::Delete:
      return L"DELETE";
  }
  return L"GET";
}

// A header of the response as text; nothing when it is absent.
std::optional<std::wstring> query_header(HINTERNET request, DWORD which) {
  // The first call only asks for the size in bytes, terminator included; the second sets it to the
  // bytes written without the terminator. For the value "1234" that is 10 and then 8, so the text
  // is made 5 characters long and cut to 4.
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return std::nullopt;
  }
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::optional<std::uint64_t> decimal(std::wstring_view text) {
  // Up to 19 digits always fit: 9999999999999999999 is below the 64-bit limit of
  // 18446744073709551615, so the loop cannot overflow. Signs, blanks and longer numbers give
  // nothing.
  if (text.empty() || text.size() > 19) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

// Joins the texts of the known bits that are set, in table order: an untrusted issuer and a wrong
// host give "untrusted issuer, host name mismatch".
std::string tls_failure_text(std::uint32_t flags) {
  struct Flag {
    std::uint32_t bit;
    const char* text;
  };
  static constexpr Flag kFlags[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "revocation check failed"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid certificate"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "certificate revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "untrusted issuer"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "host name mismatch"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "certificate expired"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "certificate not for servers"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "secure channel error"},
  };
  std::string text;
  for (const auto& flag : kFlags) {
    if ((flags & flag.bit) != 0) {
      text += text.empty() ? "" : ", ";
      text += flag.text;
    }
  }
  return text;
}

}  // namespace

// The limits read the low-speed setting through this->request(), since the parameter of that name
// has already been moved into the base.
WinHttpTransfer::WinHttpTransfer(HttpRequest request, UrlParts url, Sender<TransferEvent> events,
                                 const HttpClientOptions& options)
    : Transfer(std::move(request), std::move(url), std::move(events)),
      limits_(options, this->request().low_speed(), TransferLimits::Clock::now()) {}

WinHttpTransfer::~WinHttpTransfer() {
  close_handles();
}

// Returns whether the request handle took `context`, not whether the request went out: a failed
// send goes to fail_with() and still gives true, because the closing handle will then free the
// context.
bool WinHttpTransfer::start(Handle session, void* context) {
  if (auto opened = open(session); !opened) {
    abandon(std::move(opened).error());
    return false;
  }
  if (!WinHttpSetOption(request_handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
    fail_with(GetLastError());
    return false;
  }
  send(context);
  return true;
}

Result<void, HttpError> WinHttpTransfer::open(Handle session) {
  const auto refused = [this](const char* what) {
    // Read before the message is built, as other calls may change the thread's last error.
    const DWORD error = GetLastError();
    return err(HttpError(winhttp_error_kind(error), "error building request for url (" +
                                                        safe_url() + "): " + what + ": " +
                                                        winhttp_error_text(error)));
  };
  // An IPv6 literal is named without its brackets.
  std::string host = url().host;
  // "[::1]" becomes "::1"; the length test leaves a bare "[]" alone.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  connection_ = WinHttpConnect(session, to_wide(host).c_str(), url().port_number(), 0);
  if (connection_ == nullptr) {
    return refused("no connection handle");
  }
  // The target is sent as it stands: the caller has encoded it already.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (url().scheme == "https") {
    flags |= WINHTTP_FLAG_SECURE;
  }
  request_handle_ = WinHttpOpenRequest(connection_, verb_of(request().method()),
                                       to_wide(url().request_target()).c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request_handle_ == nullptr) {
    return refused("no request handle");
  }
  // Redirects are answers, not detours; no cookies are kept and no
  // credentials are offered on anyone's behalf.
  DWORD disabled =
      WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  if (!WinHttpSetOption(request_handle_, WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                        sizeof(disabled))) {
    return refused("redirects cannot be turned off");
  }
  DWORD autologon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(request_handle_, WINHTTP_OPTION_AUTOLOGON_POLICY, &autologon, sizeof(autologon));
  for (const auto& header : request().headers()) {
    const std::wstring line = to_wide(header.name + ": " + header.value);
    if (!WinHttpAddRequestHeaders(request_handle_, line.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return refused("a header was refused");
    }
  }
  // A 5 GiB upload, 5368709120 bytes, exceeds the 4294967295 that a DWORD holds. send() makes the
  // same test and then leaves the length to this header. REPLACE makes the line win over a
  // Content-Length among the caller's headers.
  if (streams_upload() && upload_size() > std::numeric_limits<DWORD>::max()) {
    // WinHTTP's own length is 32 bits wide; a larger one is declared here.
    const std::wstring line = L"Content-Length: " + std::to_wstring(upload_size());
    if (!WinHttpAddRequestHeaders(request_handle_, line.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return refused("the body length was refused");
    }
  }
  // send() casts this size to a DWORD, which loses nothing only because larger bodies stop here.
  if (request().bytes().size() > std::numeric_limits<DWORD>::max()) {
    return err(HttpError(HttpError::Kind::Setup, "error building request for url (" + safe_url() +
                                                     "): the body is too large"));
  }
  return {};
}

void WinHttpTransfer::send(void* context) {
  const std::string& bytes = request().bytes();
  // WinHTTP does not copy these bytes, so they must stay in place while it sends; they belong to
  // the request, which lives as long as the transfer.
  void* optional = bytes.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(bytes.data());
  DWORD optional_length = static_cast<DWORD>(bytes.size());
  DWORD total = optional_length;
  if (streams_upload()) {
    total = upload_size() > std::numeric_limits<DWORD>::max() ? WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH
                                                              : static_cast<DWORD>(upload_size());
  }
  if (!WinHttpSendRequest(request_handle_, WINHTTP_NO_ADDITIONAL_HEADERS, 0, optional,
                          optional_length, total, reinterpret_cast<DWORD_PTR>(context))) {
    fail_with(GetLastError());
  }
}

void WinHttpTransfer::on_notice(const WinHttpNotice& notice) {
  switch (notice.status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      limits_.connected();
      if (streams_upload() && upload_left() > 0) {
        write_next();
      } else {
        receive();
      }
      return;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
      limits_.moved(notice.value, TransferLimits::Clock::now());
      if (upload_left() > 0) {
        write_next();
      } else {
        receive();
      }
      return;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      on_headers();
      return;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      read(notice.value);
      return;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      on_read(notice.length);
      return;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      // Only kept here: the error notice that follows ends the transfer, and fail_with() adds
      // these flags to its text.
      secure_failure_ = notice.value;
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      fail_with(notice.error);
      return;
    default:
      return;
  }
}

void WinHttpTransfer::write_next() {
  // A member, because WinHTTP reads from it until the write is reported complete; only then is the
  // next piece put in. If read_upload() fills it each time, 150000 bytes go out as 65536, 65536
  // and 18928.
  upload_buffer_.resize(kUploadPieceBytes);
  const std::size_t filled = read_upload(upload_buffer_.data(), upload_buffer_.size());
  // Bytes are still owed here and the length was announced with the request, so the body cannot
  // simply end sooner.
  if (filled == 0) {
    fail(HttpError::Kind::Transfer, "the request body ended early");
    return;
  }
  if (!WinHttpWriteData(request_handle_, upload_buffer_.data(), static_cast<DWORD>(filled),
                        nullptr)) {
    fail_with(GetLastError());
  }
}

void WinHttpTransfer::receive() {
  if (!WinHttpReceiveResponse(request_handle_, nullptr)) {
    fail_with(GetLastError());
  }
}

void WinHttpTransfer::on_headers() {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(request_handle_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    fail_with(GetLastError());
    return;
  }
  status_ = static_cast<std::uint16_t>(status);
  if (auto raw = query_header(request_handle_, WINHTTP_QUERY_RAW_HEADERS_CRLF)) {
    const std::string text = to_utf8(*raw);
    std::size_t start = 0;
    // For "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" header_line() gets the status line, "A: b" and an
    // empty line. A last line without a line break ends where the text ends.
    while (start < text.size()) {
      const auto end = std::min(text.find("\r\n", start), text.size());
      header_line(std::string_view(text).substr(start, end - start));
      start = end + 2;
    }
  }
  // WinHTTP ends a body cut short like a complete one: the declared length
  // tells them apart.
  if (!query_header(request_handle_, WINHTTP_QUERY_TRANSFER_ENCODING)) {
    if (auto length = query_header(request_handle_, WINHTTP_QUERY_CONTENT_LENGTH)) {
      declared_length_ = decimal(*length);
    }
  }
  send_head(status_);
  ask_available();
}

void WinHttpTransfer::ask_available() {
  if (!WinHttpQueryDataAvailable(request_handle_, nullptr)) {
    fail_with(GetLastError());
  }
}

void WinHttpTransfer::read(std::uint32_t available) {
  if (available == 0) {
    end_of_body();
    return;
  }
  reading_ = spare_piece();
  // What exceeds the buffer stays with WinHTTP and is reported by the next query.
  reading_.resize(std::min<std::size_t>(available, kBodyBufferBytes));
  if (!WinHttpReadData(request_handle_, reading_.data(), static_cast<DWORD>(reading_.size()),
                       nullptr)) {
    fail_with(GetLastError());
  }
}

void WinHttpTransfer::on_read(std::uint32_t bytes) {
  if (bytes == 0) {
    end_of_body();
    return;
  }
  reading_.resize(std::min<std::size_t>(bytes, reading_.size()));
  received_ += reading_.size();
  limits_.moved(reading_.size(), TransferLimits::Clock::now());
  deliver_piece(std::move(reading_));
  reading_.clear();
  // The next query is made only while the reader has credit. Otherwise no operation is
  // outstanding, and the rest of the body waits until grant_chunks() asks for it.
  if (has_credit()) {
    ask_available();
  } else {
    hold();
    limits_.set_held(true, TransferLimits::Clock::now());
  }
}

void WinHttpTransfer::end_of_body() {
  // These answers have no body, yet a 304 may carry the Content-Length of the full one, which
  // would look like a cut. For a 200, 600 bytes received of 1000 declared make a Body error.
  const bool bodiless = status_ == 204 || status_ == 304 || (status_ >= 100 && status_ < 200);
  if (declared_length_ && !bodiless && received_ < *declared_length_) {
    fail(HttpError::Kind::Body, "the response body ended after " + std::to_string(received_) +
                                    " of " + std::to_string(*declared_length_) + " bytes");
    return;
  }
  finish(status_);
}

void WinHttpTransfer::grant_chunks(int count) {
  // Only a true answer resumes the body; asking on every grant could start a second query while an
  // operation is outstanding.
  if (grant(count)) {
    limits_.set_held(false, TransferLimits::Clock::now());
    ask_available();
  }
}

void WinHttpTransfer::check_limits() {
  if (auto breach = limits_.check(TransferLimits::Clock::now())) {
    fail(breach->kind, std::move(breach->detail));
  }
}

TransferLimits::TimePoint WinHttpTransfer::next_check() const {
  return limits_.next_check(TransferLimits::Clock::now());
}

// Code 12175 with the untrusted issuer bit gives "TLS failure (WinHTTP error 12175) (untrusted
// issuer)". The kind comes from the code alone.
void WinHttpTransfer::fail_with(std::uint32_t error) {
  std::string detail = winhttp_error_text(error);
  if (secure_failure_ != 0) {
    detail += " (" + tls_failure_text(secure_failure_) + ")";
  }
  fail(winhttp_error_kind(error), std::move(detail));
}

// May be called repeatedly, as the driver and the destructor both do: a closed handle is set to
// null and skipped. Closing the request ends what is outstanding, and WinHTTP then reports the
// handle closing, which frees its context.
void WinHttpTransfer::close_handles() {
  if (request_handle_ != nullptr) {
    WinHttpCloseHandle(request_handle_);
    request_handle_ = nullptr;
  }
  if (connection_ != nullptr) {
    WinHttpCloseHandle(connection_);
    connection_ = nullptr;
  }
}

}  // namespace vx::detail
