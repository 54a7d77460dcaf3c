/*
 * Wraps the registered routes in one path through serve(). A request first takes its fault rule,
 * which may delay it, drop it or replace its answer; then a small body is collected, the route
 * runs, unread body bytes are drained, a line is logged and the reply is written. Handlers run on
 * several server threads at once, and the log stream is guarded by a mutex. Register the routes
 * first and call finish() last, since httplib uses the first pattern that matches.
 */
#include "router.h"

#include <httplib.h>

#include <chrono>
#include <thread>

#include "clock.h"
#include "connection_drop.h"
#include "pacer.h"

namespace vx::devserver {
namespace {

bool is_loopback(const std::string& address) {
  return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// Names just the parts of the rule that are set: a delay of 200 and a status of 503 give " fault:
// delay 200ms status 503".
std::string describe(const FaultRule& rule) {
  std::string text = " fault:";
  if (rule.delay_ms > 0)
    text += " delay " + std::to_string(rule.delay_ms) + "ms";
  if (rule.drop_connection)
    text += " drop";
  if (rule.status != 0)
    text += " status " + std::to_string(rule.status);
  // Zero is a valid cut, so unlike the other numbers this one is unset when negative.
  if (rule.cut_body_after >= 0)
    text += " cut " + std::to_string(rule.cut_body_after);
  if (rule.bytes_per_sec > 0)
    text += " rate " + std::to_string(rule.bytes_per_sec) + "B/s";
  return text;
}

// Request paths are decoded: keep control characters out of the log.
std::string printable(std::string text) {
  for (char& c : text) {
    // Without the cast, a signed char would make the bytes of UTF-8 text negative, and they would
    // be replaced too. A newline becomes '?', so a path cannot split its log line.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '?';
  }
  return text;
}

}  // namespace

std::string Call::match(std::size_t n) const {
  // Index 0 is the whole matched path and captures start at 1; an index past the last capture
  // gives an empty string.
  return n < request.matches.size() ? request.matches[n].str() : std::string();
}

std::string Call::query(const char* name) const {
  return request.get_param_value(name);
}

std::string Call::header(const char* name) const {
  return request.get_header_value(name);
}

void Router::get(const std::string& pattern, Route route) {
  // The handler holds a copy of the route but a bare pointer to this Router, which must therefore
  // live as long as the server handles requests.
  server_.Get(pattern, [this, route](const httplib::Request& q, httplib::Response& r) {
    serve(q, r, nullptr, Body::Small, route);
  });
}

void Router::del(const std::string& pattern, Route route) {
  server_.Delete(pattern, [this, route](const httplib::Request& q, httplib::Response& r) {
    serve(q, r, nullptr, Body::Small, route);
  });
  server_.Delete(pattern, [this, route](const httplib::Request& q, httplib::Response& r,
                                        const httplib::ContentReader& reader) {
    serve(q, r, &reader, Body::Small, route);
  });
}

// httplib routes a request without a body only to handlers without a content
// reader, and one with a body only to handlers with one: register both.
void Router::post(const std::string& pattern, Route route) {
  server_.Post(pattern, [this, route](const httplib::Request& q, httplib::Response& r) {
    serve(q, r, nullptr, Body::Small, route);
  });
  server_.Post(pattern, [this, route](const httplib::Request& q, httplib::Response& r,
                                      const httplib::ContentReader& reader) {
    serve(q, r, &reader, Body::Small, route);
  });
}

// Body::Streamed leaves the body unread until the route calls read_body, so a large upload is
// never gathered in Call::body.
void Router::put_streamed(const std::string& pattern, Route route) {
  server_.Put(pattern, [this, route](const httplib::Request& q, httplib::Response& r) {
    serve(q, r, nullptr, Body::Streamed, route);
  });
  server_.Put(pattern, [this, route](const httplib::Request& q, httplib::Response& r,
                                     const httplib::ContentReader& reader) {
    serve(q, r, &reader, Body::Streamed, route);
  });
}

void Router::finish() {
  // These patterns match every path, so a route registered after them for the same method would
  // never be reached.
  const Route not_found = [](Call&) { return envelope_error(404, "not found"); };
  get(".*", not_found);
  post(".*", not_found);
  del(".*", not_found);
  put_streamed(".*", not_found);
}

void Router::serve(const httplib::Request& request, httplib::Response& response,
                   const httplib::ContentReader* reader, Body mode, const Route& route) {
  const auto started = std::chrono::steady_clock::now();
  auto elapsed_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started)
        .count();
  };
  // A prefix test at position 0. Admin calls never take a fault rule, so a rule that matches every
  // path cannot lock out the calls that manage the service.
  const bool admin = request.path.rfind("/admin", 0) == 0;
  const auto fault = admin ? std::nullopt : faults_.take(request.method, request.path);
  const std::int64_t rate = fault ? fault->bytes_per_sec : 0;

  bool consumed = false;
  // The function refers to locals of serve(), so a route must not keep it after returning. A
  // request without a body counts as fully read.
  Call call{request, {}, [&](const BodySink& sink) {
              consumed = true;
              if (reader == nullptr)
                return true;
              if (rate <= 0)
                return (*reader)(sink);
              // Reading slowly holds the client back as a slow link would.
              Pacer pacer(rate);
              return (*reader)([&](const char* data, std::size_t size) {
                const bool taken = sink(data, size);
                pacer.pace(size);
                return taken;
              });
            }};
  // Unread body bytes could be taken for the start of the next request on a kept-alive connection,
  // so they are read and thrown away, at the rule's rate if it has one.
  auto drain = [&] {
    if (!consumed)
      call.read_body([](const char*, std::size_t) { return true; });
  };

  std::string note = fault ? describe(*fault) : "";
  if (fault && fault->delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
  }
  // The route has not run and the body is unread at this point, so a dropped request changes
  // nothing in the stores. It is logged with "-" for a status.
  if (fault && fault->drop_connection) {
    if (!drop_connection(request))
      note += " (socket not found)";
    log_line(request, "-", 0, elapsed_ms(), note);
    response.status = 500;
    return;
  }

  Reply reply;
  if (admin && !is_loopback(request.remote_addr)) {
    // The parts of a rule combine: a status replaces the route, which then does not run, while a
    // delay has already passed and a cut or rate still applies to the rule's own body.
    reply = envelope_error(403, "admin calls are accepted from loopback only");
  } else if (fault && fault->status != 0) {
    reply = text_reply(fault->status, fault->content_type, fault->body);
  } else {
    bool too_large = false;
    if (mode == Body::Small) {
      call.read_body([&](const char* data, std::size_t size) {
        // Once set, the flag stays set, so a later small piece cannot slip in after a gap. With
        // 1,048,000 bytes held, a piece of 1,000 would pass the limit of 1,048,576 and is not
        // stored.
        too_large = too_large || call.body.size() + size > kMaxSmallBody;
        if (!too_large)
          call.body.append(data, size);
        // Reading goes on past the limit without storing, so the client can finish sending and
        // then receive the 413.
        return true;
      });
    }
    try {
      reply = too_large ? envelope_error(413, "request body too large") : route(call);
    } catch (const std::exception& e) {
      // The client gets a fixed message; the exception's text goes to the log alone.
      reply = envelope_error(500, "internal error");
      note += std::string(" error: ") + e.what();
    }
  }
  drain();
  // Taken before the reply is moved away. It is the full size, even when the rule cuts the body
  // short, and the time logged next does not include sending the reply.
  const std::int64_t bytes = body_size(reply);
  log_line(request, std::to_string(reply.status), bytes, elapsed_ms(), note);
  write_reply(std::move(reply), fault ? fault->cut_body_after : -1, rate, response);
}

void Router::log_line(const httplib::Request& request, const std::string& status,
                      std::int64_t bytes, std::int64_t millis, const std::string& note) {
  // The path only: query strings carry storage signatures.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // One write per line: the log is often unbuffered standard error.
  const std::string line = format_utc(now) + ' ' + request.remote_addr + ' ' + request.method +
                           ' ' + printable(request.path) + ' ' + status + ' ' +
                           std::to_string(bytes) + "B " + std::to_string(millis) + "ms" + note +
                           '\n';
  // The line is built before locking, so threads wait for one another just during the write and
  // flush.
  std::lock_guard<std::mutex> lock(log_mutex_);
  log_.write(line.data(), static_cast<std::streamsize>(line.size()));
  log_.flush();
}

}  // namespace vx::devserver
