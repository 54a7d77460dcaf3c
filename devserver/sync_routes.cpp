// The file API: change feed, download addresses, uploads and deletes.
#include <httplib.h>

#include "input_rules.h"
#include "routes.h"

namespace vx::devserver {
namespace {

// The cursor a client holds before its first poll.
constexpr const char* kInitialCursor = "1970-01-01T00:00:00Z";
// encode_cursor and decode_cursor share this prefix; changing it makes the cursors that clients
// already hold unknown.
constexpr const char* kCursorPrefix = "v1.";

std::string encode_cursor(std::int64_t seq) {
  return kCursorPrefix + std::to_string(seq);
}

// The inverse of encode_cursor: "v1.42" gives 42, and the initial cursor gives 0. A bare "v1.", a
// sign or any other non-digit gives nothing.
std::optional<std::int64_t> decode_cursor(const std::string& cursor) {
  if (cursor == kInitialCursor)
    return 0;
  const std::string prefix = kCursorPrefix;
  // At most 18 digits are taken, so the multiplication below cannot overflow 64 bits.
  if (cursor.rfind(prefix, 0) != 0 || cursor.size() == prefix.size() ||
      cursor.size() > prefix.size() + 18) {
    return std::nullopt;
  }
  std::int64_t seq = 0;
  for (std::size_t i = prefix.size(); i < cursor.size(); ++i) {
    if (cursor[i] < '0' || cursor[i] > '9')
      return std::nullopt;
    seq = seq * 10 + (cursor[i] - '0');
  }
  return seq;
}

Reply unauthorized() {
  Reply reply = envelope_error(401, "missing, invalid or expired access token");
  reply.headers.emplace_back("WWW-Authenticate", "Bearer");
  return reply;
}

// The account of a valid "Authorization: Bearer <token>" header.
std::optional<std::string> bearer_user(Service& service, const Call& call) {
  const std::string header = call.header("Authorization");
  const std::string scheme = "bearer ";
  // A header that is only the scheme, or shorter, has no token; the test also keeps the loop below
  // within the string.
  if (header.size() <= scheme.size())
    return std::nullopt;
  // Compares the scheme without regard to case, including its single trailing space, so "BEARER
  // abc" yields the token "abc".
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i])
      return std::nullopt;
  }
  return service.sessions.user_for_access_token(header.substr(scheme.size()));
}

// Written row by row: a feed from the beginning lists the whole catalog.
Reply delta(Service& service, Call& call, const std::string& user_id) {
  if (call.request.get_param_value_count("cursor") != 1) {
    return envelope_error(400, "exactly one cursor parameter is required");
  }
  const auto since = decode_cursor(call.query("cursor"));
  if (!since)
    return envelope_error(400, "unknown cursor");
  // The envelope is written by hand up to the open "changed" array. Deleted ids gather in a string
  // of their own, because they belong to a second array that can start only after the first is
  // closed.
  std::string body = "{\"data\":{\"changed\":[";
  std::string deleted_ids;
  const auto cursor = service.files.changes_since(
      user_id, *since,
      [&body](const FileView& file) {
        // The body ends in the opening bracket only before the first file, so each later file gets
        // a comma in front.
        if (body.back() != '[')
          body += ',';
        append_remote_file(body, file);
      },
      [&deleted_ids](std::string_view id) {
        if (!deleted_ids.empty())
          deleted_ids += ',';
        append_json_string(deleted_ids, id);
      });
  // A well-formed cursor can still be refused by the file store; the half-built body is then
  // dropped.
  if (!cursor)
    return envelope_error(400, "unknown cursor");
  body += "],\"cursor\":";
  append_json_string(body, encode_cursor(*cursor));
  body += ",\"deleted_ids\":[";
  body += deleted_ids;
  body += "]},\"error\":null,\"success\":true}";
  return text_reply(200, "application/json", std::move(body));
}

Reply download(Service& service, Call& call, const std::string& user_id) {
  const auto file = service.files.live_file(user_id, call.match(1));
  // A file without a blob has no bytes to fetch and is answered like an unknown one.
  if (!file || !file->blob_id)
    return envelope_error(404, "file not found");
  const std::string url = service.signer.sign(
      service.origin, "GET", "/storage/blobs/" + *file->blob_id, service.clock.now_secs());
  return envelope(json{{"download_url", url}});
}

// True iff holding `content` in place of any file of its name would take the
// account past its quota.
bool over_quota(Service& service, const std::string& user_id, const NewContent& content) {
  if (!service.settings.quota_bytes) {
    return false;
  }
  std::int64_t held = 0;
  service.files.live_files(user_id, [&](const FileView& file) {
    // Files of the same name are left out, as the new content would take their place. With a quota
    // of 100, "a" at 60 and "b" at 30, a new "a" of 70 counts as 30 + 70 = 100 and still fits.
    if (file.file_name != content.file_name) {
      held += file.file_size;
    }
  });
  return held + content.file_size > *service.settings.quota_bytes;
}

// Registers an upload and answers with the address to PUT the bytes to. Input is checked before
// the quota, and the quota before begin_upload, so a refused request registers nothing.
Reply upload_init(Service& service, Call& call, const std::string& user_id) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  NewContent content;
  content.checksum = m.text("checksum");
  content.file_name = m.text("file_name");
  content.file_size = m.count("file_size");
  content.file_type = m.text("file_type");
  if (!m.ok())
    return envelope_error(400, m.error());
  // The three checks have all run before the loop starts; the first reason in this order is the
  // one reported.
  for (const auto& reason : {check_checksum(content.checksum), check_file_name(content.file_name),
                             check_media_type(content.file_type)}) {
    if (reason)
      return envelope_error(400, *reason);
  }
  if (over_quota(service, user_id, content)) {
    return envelope_error(507, "storage quota exceeded");
  }
  // Read once, so that the ticket's expiry and the address's are counted from the same second.
  const std::int64_t now = service.clock.now_secs();
  const UploadTicket ticket =
      service.files.begin_upload(user_id, content, now + service.settings.url_ttl_secs);
  const std::string url =
      ticket.upload_id
          ? service.signer.sign(service.origin, "PUT", "/storage/uploads/" + *ticket.upload_id, now)
          : std::string();
  return envelope(json{{"file_id", ticket.file_id}, {"upload_url", url}});
}

// Turns a received upload into the account's file. Committed and AlreadyCommitted are answered
// alike, so a client may repeat the call when the first answer was lost.
Reply upload_complete(Service& service, Call& call, const std::string& user_id) {
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  const std::string file_id = m.text("file_id");
  if (!m.ok())
    return envelope_error(400, m.error());
  std::vector<std::string> unused;
  const CompleteResult result = service.files.complete(user_id, file_id, unused);
  // Done before the result is looked at, because blobs may have fallen out of use whatever the
  // outcome.
  for (const auto& blob : unused)
    service.blobs.remove(blob);
  switch (result) {
    case CompleteResult::Committed:
    case CompleteResult::AlreadyCommitted:
      break;
    case CompleteResult::UnknownFile:
      return envelope_error(404, "no upload registered for this file_id");
    case CompleteResult::NotReceived:
      return envelope_error(409, "the file's bytes have not been received");
    case CompleteResult::FileDeleted:
      return envelope_error(409, "the file was deleted while it was uploaded");
    case CompleteResult::NameTaken:
      return envelope_error(409, "another file of that name was created meanwhile");
  }
  // Read afresh after the commit; if the file is no longer live by then, the answer still
  // succeeds, with null as its data.
  const auto file = service.files.live_file(user_id, file_id);
  return envelope(file ? remote_file_json(*file) : json(nullptr));
}

Reply delete_file(Service& service, Call& call, const std::string& user_id) {
  std::vector<std::string> unused;
  const DeleteResult result = service.files.remove(user_id, call.match(1), unused);
  // The file store only names the blobs no longer in use; removing them is left to the caller,
  // after the record has changed.
  for (const auto& blob : unused)
    service.blobs.remove(blob);
  // Deleting again (a retry whose first answer was lost) succeeds.
  if (result == DeleteResult::Unknown)
    return envelope_error(404, "file not found");
  return envelope(nullptr);
}

using AuthorizedRoute = Reply (*)(Service&, Call&, const std::string&);

// Wraps a handler so that it runs only with the user id of a valid token; otherwise the answer is
// 401 and the handler is not called. The service is captured by reference and must outlive the
// route.
Route authorized(Service& service, AuthorizedRoute route) {
  return [&service, route](Call& call) {
    const auto user_id = bearer_user(service, call);
    return user_id ? route(service, call, *user_id) : unauthorized();
  };
}

}  // namespace

// Every route here goes through authorized(); a handler registered without it would have no user
// id to work with.
void add_sync_routes(Router& router, Service& service) {
  router.get("/api/v1/sync/delta", authorized(service, delta));
  router.get("/api/v1/sync/download/([^/]+)", authorized(service, download));
  router.post("/api/v1/sync/upload/init", authorized(service, upload_init));
  router.post("/api/v1/sync/upload/complete", authorized(service, upload_complete));
  router.del("/api/v1/sync/files/([^/]+)", authorized(service, delete_file));
}

}  // namespace vx::devserver
