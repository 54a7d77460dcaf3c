/*
 * Builds the answers of the routes and hands a finished one to httplib. The builders fill a Reply
 * with a status, a content type and a body held in memory, and write_reply then picks the way to
 * send it. A plain body is given to httplib whole, while a blob, a shortened body or a paced one
 * goes through a content provider that httplib calls with one offset after another.
 */
#include "reply.h"

#include <httplib.h>

#include <algorithm>
#include <memory>

#include "pacer.h"

namespace vx::devserver {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Serves bytes [offset, offset + length) of the source, but never past `limit`:
// reaching the limit early ends the response and closes the connection. With
// a pacer, the bytes go out at its rate.
template <class Read>
httplib::ContentProvider limited_provider(Read read, std::int64_t limit,
                                          std::shared_ptr<Pacer> pacer) {
  // httplib calls this again with a later offset until the announced size has gone out, and false
  // makes it give up. With a size of 1000 and a limit of 300, the first call sends 300 bytes and
  // the second finds nothing left and fails.
  return [read, limit, pacer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    const auto left = static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(offset);
    if (left <= 0)
      return false;
    std::size_t n = std::min({length, kChunk, static_cast<std::size_t>(left)});
    // At 1000 bytes per second a piece is 100 bytes, so the body trickles out in tenths of a
    // second instead of in one burst.
    if (pacer)
      n = pacer->piece(n);
    std::string chunk;
    if (!read(offset, n, chunk))
      return false;
    const bool written = sink.write(chunk.data(), chunk.size());
    if (pacer)
      pacer->pace(n);
    return written;
  };
}

}  // namespace

Reply json_reply(int status, const json& value) {
  return Reply{status, "application/json", to_text(value), std::nullopt, {}};
}

Reply envelope(const json& data) {
  return json_reply(200, json{{"success", true}, {"data", data}, {"error", nullptr}});
}

Reply envelope_error(int status, const std::string& message) {
  return json_reply(status, json{{"success", false}, {"data", nullptr}, {"error", message}});
}

Reply oauth_error(int status, const std::string& error, const std::string& message,
                  std::optional<std::int64_t> interval) {
  json body{{"error", error}, {"message", message}};
  // The key is present even without an interval, as null, so the record has the same shape either
  // way.
  body["interval"] = interval ? json(*interval) : json(nullptr);
  return json_reply(status, body);
}

Reply text_reply(int status, const std::string& content_type, std::string body) {
  return Reply{status, content_type, std::move(body), std::nullopt, {}};
}

std::int64_t body_size(const Reply& reply) {
  return reply.blob ? reply.blob->size : static_cast<std::int64_t>(reply.body.size());
}

void write_reply(Reply reply, std::int64_t cut_after, std::int64_t bytes_per_sec,
                 httplib::Response& response) {
  response.status = reply.status;
  for (auto& [name, value] : reply.headers)
    response.set_header(name, value);
  const std::int64_t size = body_size(reply);
  // A cut of 0 is a real cut that sends no body, and one beyond the end is clamped to the size and
  // changes nothing.
  const std::int64_t limit = cut_after >= 0 ? std::min(cut_after, size) : size;
  const auto pacer = bytes_per_sec > 0 ? std::make_shared<Pacer>(bytes_per_sec) : nullptr;
  if (size == 0) {
    // Nothing to pace or cut short, and httplib wants a provider to have
    // something to send.
    response.set_content(std::string(), reply.content_type);
  } else if (reply.blob) {
    // The provider runs after this function has returned and `reply` is gone, so the lambda keeps
    // its own share of the file.
    auto file = reply.blob->file;
    auto read = [file](std::size_t offset, std::size_t n, std::string& out) {
      out.resize(n);
      if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
        return false;
      // A short read is a failure: the connection ends rather than sending fewer bytes than were
      // asked for.
      return std::fread(out.data(), 1, n, file.get()) == n;
    };
    response.set_content_provider(static_cast<std::size_t>(size), reply.content_type,
                                  limited_provider(read, limit, pacer));
  } else if (limit < size || pacer) {
    // Shared for the same lifetime reason, and so that copies of the provider do not copy the
    // text.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    auto read = [body](std::size_t offset, std::size_t n, std::string& out) {
      out = body->substr(offset, n);
      return true;
    };
    response.set_content_provider(static_cast<std::size_t>(size), reply.content_type,
                                  limited_provider(read, limit, pacer));
  } else {
    response.set_content(std::move(reply.body), reply.content_type);
  }
}

}  // namespace vx::devserver
