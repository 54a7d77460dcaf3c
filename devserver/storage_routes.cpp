// Pre-signed storage: the bytes of uploads and downloads, streamed both ways.
#include <httplib.h>

#include "routes.h"

namespace vx::devserver {
namespace {

// The address is the whole authorisation; a bearer token is refused rather
// than ignored, as object stores do, so a client that leaks it is caught.
std::optional<Reply> check_address(Service& service, const Call& call, const char* method) {
  if (call.request.has_header("Authorization")) {
    return envelope_error(400, "storage addresses take no Authorization header");
  }
  // The method comes from the route handler, so an address signed for GET is refused on the PUT
  // route and the other way round.
  if (auto reason = service.signer.check(method, call.request.path, call.query("expires"),
                                         call.query("signature"), service.clock.now_secs())) {
    return envelope_error(403, *reason);
  }
  return std::nullopt;
}

// Nothing unless the header is 1 to 18 decimal digits and no Transfer-Encoding is present; signs
// and spaces are refused. Eighteen digits stay below the 64-bit limit of about 9.2e18, so stoll
// cannot overflow.
std::optional<std::int64_t> declared_length(const Call& call) {
  if (!call.request.has_header("Content-Length") || call.request.has_header("Transfer-Encoding")) {
    return std::nullopt;
  }
  const std::string text = call.header("Content-Length");
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

// Checks everything that can be known from the address and the headers before it reads the body.
// The bytes then go to a staged blob, which is committed only when both size and checksum match
// the registration.
Reply put_upload(Service& service, Call& call) {
  if (auto refused = check_address(service, call, "PUT"))
    return *refused;
  const auto upload = service.files.pending_upload(call.match(1));
  if (!upload)
    return envelope_error(404, "no such upload");
  if (upload->completed)
    return envelope_error(409, "the upload is already complete");
  const auto length = declared_length(call);
  if (!length)
    return envelope_error(411, "Content-Length is required");
  const std::int64_t expected = upload->content.file_size;
  if (*length != expected) {
    return envelope_error(400, "Content-Length " + std::to_string(*length) +
                                   " differs from the registered file_size " +
                                   std::to_string(expected));
  }
  auto writer = service.blobs.stage(upload->id);
  if (!writer)
    return envelope_error(500, "cannot stage the upload");
  // Returning false stops the transfer as soon as the body is too long: with 10 bytes expected and
  // chunks of 6, the second brings the size to 12 and ends it.
  const bool whole = call.read_body([&](const char* data, std::size_t size) {
    return writer->write(data, size) && writer->size() <= expected;
  });
  // The size is compared again because the callback catches only excess: a body ending after 6 of
  // 10 bytes passes each of its tests.
  if (!whole || writer->size() != expected) {
    return envelope_error(400, "the body did not arrive whole");
  }
  if (writer->checksum() != upload->content.checksum) {
    return envelope_error(400, "the body does not match the registered checksum");
  }
  if (!writer->commit())
    return envelope_error(500, "cannot store the upload");
  // Recorded only after commit() succeeded, so a failed store leaves the upload unmarked.
  service.files.mark_received(upload->id);
  Reply reply = text_reply(200, "text/plain", "");
  reply.headers.emplace_back("ETag", "\"" + upload->content.checksum + "\"");
  return reply;
}

// Hands the opened blob over to the reply in place of a body; the empty text only sets the status
// and type.
Reply get_blob(Service& service, Call& call) {
  if (auto refused = check_address(service, call, "GET"))
    return *refused;
  auto blob = service.blobs.open(call.match(1));
  if (!blob)
    return envelope_error(404, "no such object");
  Reply reply = text_reply(200, "application/octet-stream", "");
  reply.blob = std::move(*blob);
  return reply;
}

}  // namespace

void add_storage_routes(Router& router, Service& service) {
  // The captured id consists of lower-case letters, digits and underscores, so no slash or dot
  // reaches the blob store. The service is held by reference and must outlive the router.
  router.put_streamed("/storage/uploads/([a-z0-9_]+)",
                      [&service](Call& c) { return put_upload(service, c); });
  router.get("/storage/blobs/([a-z0-9_]+)", [&service](Call& c) { return get_blob(service, c); });
}

}  // namespace vx::devserver
