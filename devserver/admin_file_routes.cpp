// Admin calls on an account's files: put, list, read, rename, delete.
#include <httplib.h>

#include "crypto.h"
#include "input_rules.h"
#include "routes.h"

namespace vx::devserver {
namespace {

// Serves the routes that name the account in the query string; a rename names it in its JSON body
// instead. The callers turn a refusal into a 404.
Outcome<User> user_of(Service& service, const Call& call) {
  auto user = service.users.by_email(call.query("email"));
  if (!user)
    return Outcome<User>::refused("no user with email \"" + call.query("email") + "\"");
  return *user;
}

// Everything that can be checked from the query is checked before the body is read, so a bad name
// or an unknown user stages nothing. The content is then staged, committed and recorded, in that
// order.
Reply put_file(Service& service, Call& call) {
  auto user = user_of(service, call);
  if (!user.ok())
    return envelope_error(404, user.reason());
  const std::string name = call.query("file_name");
  const std::string type =
      call.request.has_param("file_type") ? call.query("file_type") : "application/octet-stream";
  // Each check gives a reason when it refuses and nothing when the value is fine; the first reason
  // is the one reported.
  for (const auto& reason : {check_file_name(name), check_media_type(type)}) {
    if (reason)
      return envelope_error(400, *reason);
  }
  const std::string blob_id = "blob_" + random_hex(12);
  auto writer = service.blobs.stage(blob_id);
  if (!writer)
    return envelope_error(500, "cannot stage the file");
  // The body goes to the staged blob piece by piece as it arrives. A failed write returns false to
  // the reader.
  if (!call.read_body(
          [&](const char* data, std::size_t size) { return writer->write(data, size); })) {
    return envelope_error(400, "the body did not arrive whole");
  }
  // The size and checksum come from the writer, so they may be read only after the last byte has
  // been written.
  const NewContent content{name, writer->size(), type, writer->checksum()};
  // The commit comes before the file record, so a failure here leaves no record that names a blob
  // which was not stored.
  if (!writer->commit())
    return envelope_error(500, "cannot store the file");
  std::vector<std::string> unused;
  const FileRecord file = service.files.put(user.value().id, content, blob_id, unused);
  // `unused` is filled by the call above with blob ids to discard. They are removed only after the
  // record has changed.
  for (const auto& blob : unused)
    service.blobs.remove(blob);
  return json_reply(200, remote_file_json(file));
}

Reply list_files(Service& service, Call& call) {
  auto user = user_of(service, call);
  if (!user.ok())
    return envelope_error(404, user.reason());
  std::string body = "{\"files\":[";
  service.files.live_files(user.value().id, [&body](const FileView& file) {
    // The text ends in '[' only before the first file, so each later one gets a comma in front and
    // an account without files gives an empty array.
    if (body.back() != '[')
      body += ',';
    append_remote_file(body, file);
  });
  body += "]}";
  return text_reply(200, "application/json", std::move(body));
}

Reply file_content(Service& service, Call& call) {
  auto user = user_of(service, call);
  if (!user.ok())
    return envelope_error(404, user.reason());
  const auto file = service.files.live_file(user.value().id, call.query("id"));
  // An unknown id, a file without a blob and a blob that cannot be opened all end up as nothing
  // here, and share one 404.
  auto blob = file && file->blob_id ? service.blobs.open(*file->blob_id) : std::nullopt;
  if (!blob)
    return envelope_error(404, "file not found");
  Reply reply = text_reply(200, "application/octet-stream", "");
  // The text body stays empty; the content travels as the opened blob.
  reply.blob = std::move(*blob);
  return reply;
}

Reply delete_file(Service& service, Call& call) {
  auto user = user_of(service, call);
  if (!user.ok())
    return envelope_error(404, user.reason());
  std::vector<std::string> unused;
  const DeleteResult result = service.files.remove(user.value().id, call.query("id"), unused);
  for (const auto& blob : unused)
    service.blobs.remove(blob);
  if (result == DeleteResult::Unknown)
    return envelope_error(404, "file not found");
  return json_reply(200, json::object());
}

// A rename made on the service itself: the id and the content stay.
Reply rename_file(Service& service, Call& call) {
  // The checks run from the request to the data: malformed JSON, missing members and a bad name
  // give 400 before the user is looked up.
  auto body = json_request(call);
  if (!body.ok())
    return envelope_error(400, body.reason());
  Members m(body.value());
  const std::string email = m.text("email");
  const std::string id = m.text("id");
  const std::string name = m.text("file_name");
  if (!m.ok())
    return envelope_error(400, m.error());
  if (const auto reason = check_file_name(name))
    return envelope_error(400, *reason);
  auto user = service.users.by_email(email);
  if (!user)
    return envelope_error(404, "no user with email \"" + email + "\"");
  // Both failures return at once, so only a completed rename gets past the switch.
  switch (service.files.rename(user->id, id, name)) {
    case RenameResult::Unknown:
      return envelope_error(404, "file not found");
    case RenameResult::NameTaken:
      return envelope_error(409, "a file with that name exists");
    case RenameResult::Renamed:
      break;
  }
  // Reads the record again so that the reply carries the new name.
  return json_reply(200, remote_file_json(*service.files.live_file(user->id, id)));
}

}  // namespace

// Each route is a plain function that needs the service, while the router calls handlers with the
// call alone. `bind` joins the two; it holds the service by reference, so the service must outlive
// the router's use of these handlers.
void add_file_admin_routes(Router& router, Service& service) {
  auto bind = [&service](Reply (*route)(Service&, Call&)) {
    return [&service, route](Call& call) { return route(service, call); };
  };
  // Registered as streamed because put_file reads the body itself instead of getting it whole.
  router.put_streamed("/admin/files", bind(put_file));
  router.get("/admin/files", bind(list_files));
  router.get("/admin/files/content", bind(file_content));
  router.post("/admin/files/rename", bind(rename_file));
  router.del("/admin/files", bind(delete_file));
}

}  // namespace vx::devserver
