/*
 * Filters a record, formats it on the calling thread and hands the line to the sink in a
 * process-wide slot. `write` copies the shared pointer under the mutex and calls the sink after
 * letting go of it, so the sink outlives the call even if another thread uninstalls it meanwhile.
 */
#include "log/log.h"

#include <fmt/chrono.h>

#include <mutex>

namespace vx::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<Sink> installed_sink;  // the one logger; guarded by sink_mutex

std::shared_ptr<Sink> current_sink() {
  std::lock_guard lock(sink_mutex);
  return installed_sink;
}

bool is_at_or_below(std::string_view target, std::string_view root) {
  if (target.substr(0, root.size()) != root) {
    return false;
  }
  // The "::" test keeps out names that merely begin alike: under root "vellumox_sync",
  // "vellumox_sync::db" passes but "vellumox_synchro" does not.
  return target.size() == root.size() || target.substr(root.size(), 2) == "::";
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return " WARN";
    case Level::Info:
      return " INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "?";
}

}  // namespace

bool enabled(Level level, std::string_view target) {
  if (is_at_or_below(target, kApp)) {
    // Relies on Level being declared from most to least severe, so a smaller value is more urgent.
    return level <= Level::Info;
  }
  if (is_at_or_below(target, kHttpLibrary)) {
    return level <= Level::Warn;
  }
  return false;
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message,
                        const std::vector<Field>& fields) {
  const auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(time);
  const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(micros);
  // The part below a second, padded to six digits when printed: 42 microseconds become .000042.
  const auto fraction = (micros - seconds).count();
  std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06d}Z {} {}:", seconds, fraction,
                                 level_name(level), target);
  if (!message.empty()) {
    line += ' ';
    line += message;
  }
  for (const auto& field : fields) {
    line += fmt::format(" {}={}", field.name, field.value);
  }
  return line;
}

bool install(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(sink_mutex);
  if (installed_sink) {
    return false;
  }
  installed_sink = std::move(sink);
  return true;
}

void uninstall() {
  std::lock_guard lock(sink_mutex);
  installed_sink.reset();
}

void uninstall(const Sink* sink) {
  std::lock_guard lock(sink_mutex);
  // Compared and reset under one lock, so no other sink can be installed in between.
  if (installed_sink.get() == sink) {
    installed_sink.reset();
  }
}

void write(Level level, std::string_view target, std::string_view message,
           const std::vector<Field>& fields) {
  // Tested here too, because callers may use `write` directly; refused records are never
  // formatted.
  if (!enabled(level, target)) {
    return;
  }
  if (auto sink = current_sink()) {
    sink->write(format_line(std::chrono::system_clock::now(), level, target, message, fields));
  }
}

}  // namespace vx::log
