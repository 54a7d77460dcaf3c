/*
 * Decides whether a "/"-separated key may name something on the disk, and turns accepted keys into
 * paths. A key is first tested as a whole, then split and tested part by part, and last held
 * against the ignore rule; the first fault found is the one returned. The functions that yield
 * names or paths run that same check themselves, so a refused key gives a fault and never a path.
 * Nothing is kept between calls.
 */
#include "sync/remote_name.h"

#include <string>
#include <vector>

#include "platform/file_name_rules.h"
#include "sync/ignore_rule.h"
#include "text/path_text.h"

namespace vx {
namespace {

// Empty parts are kept so that check_component can refuse them: "a//b" gives "a", "", "b" and "a/"
// gives "a", "". The parts are views into `key`, whose characters must outlive them.
std::vector<std::string_view> split_on_slash(std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = key.find('/', start);
    // For the last part `slash` is npos, and substr cuts the oversized length down to what is left
    // of the key.
    parts.push_back(key.substr(start, slash - start));
    if (slash == std::string_view::npos) {
      return parts;
    }
    start = slash + 1;
  }
}

// The rules that keep a name inside the folder hold everywhere; what else
// a name may hold is the rule of the system the client runs on.
std::optional<RemoteNameFault> check_component(std::string_view part) {
  if (part.empty()) {
    return RemoteNameFault::EmptyComponent;
  }
  if (part == "." || part == "..") {
    return RemoteNameFault::DotComponent;
  }
  switch (platform::read_name(part)) {
    case platform::NameReading::OwnFile:
      return std::nullopt;
    case platform::NameReading::Drive:
      return RemoteNameFault::DriveOrRoot;
    case platform::NameReading::CurrentOrParent:
      return RemoteNameFault::DotComponent;
    case platform::NameReading::SomethingElse:
      return RemoteNameFault::SystemReserved;
    case platform::NameReading::TooLong:
      return RemoteNameFault::TooLong;
  }
  // Reached only by a value outside the enumerators; it is refused rather than let through.
  return RemoteNameFault::SystemReserved;
}

}  // namespace

std::string_view to_text(RemoteNameFault fault) {
  switch (fault) {
    case RemoteNameFault::Empty:
      return "an empty name";
    case RemoteNameFault::Nul:
      return "a NUL character";
    case RemoteNameFault::Absolute:
      return "an absolute path";
    case RemoteNameFault::DriveOrRoot:
      return "a drive or root";
    case RemoteNameFault::Backslash:
      return "a backslash separator";
    case RemoteNameFault::EmptyComponent:
      return "an empty component";
    case RemoteNameFault::DotComponent:
      return "a '..' or '.' component";
    case RemoteNameFault::SystemReserved:
      return "a name this system reads as a stream, a device or another name";
    case RemoteNameFault::TooLong:
      return "a name longer than this system holds";
    case RemoteNameFault::Ignored:
      return "an ignored name";
  }
  return "an invalid name";
}

std::optional<RemoteNameFault> check_remote_name(std::string_view key) {
  if (key.empty()) {
    return RemoteNameFault::Empty;
  }
  // System calls that take C strings stop at a NUL, so the name opened could be shorter than the
  // name checked.
  if (key.find('\0') != std::string_view::npos) {
    return RemoteNameFault::Nul;
  }
  if (key.front() == '/') {
    return RemoteNameFault::Absolute;
  }
  // Tested before the general backslash search, which would otherwise claim it: "\a" is
  // DriveOrRoot, "a\b" is Backslash.
  if (key.front() == '\\') {
    return RemoteNameFault::DriveOrRoot;
  }
  if (key.find('\\') != std::string_view::npos) {
    return RemoteNameFault::Backslash;
  }
  for (std::string_view part : split_on_slash(key)) {
    if (auto fault = check_component(part)) {
      return fault;
    }
  }
  // Comes last so that a malformed key reports its real fault: record_change in remote_poll.cpp
  // records a refusal for other faults but not for Ignored.
  if (should_ignore(path_from_utf8(key))) {
    return RemoteNameFault::Ignored;
  }
  return std::nullopt;
}

Result<std::vector<std::filesystem::path>, RemoteNameFault> key_components(std::string_view key) {
  if (auto fault = check_remote_name(key)) {
    return err(*fault);
  }
  std::vector<std::filesystem::path> components;
  for (std::string_view part : split_on_slash(key)) {
    std::filesystem::path component = path_from_utf8(part);
    // Appending a component with a root would replace the whole path; the
    // checks above rule that out, and this keeps it so on every platform.
    if (component.has_root_path()) {
      return err(RemoteNameFault::DriveOrRoot);
    }
    components.push_back(std::move(component));
  }
  return components;
}

// A fault from key_components is handed straight back. Otherwise the parts are appended in key
// order, and no folder is created on the way.
Result<std::filesystem::path, RemoteNameFault> local_path_for(
    const std::filesystem::path& sync_folder, std::string_view key) {
  VX_TRY_ASSIGN(const auto components, key_components(key));
  std::filesystem::path path = sync_folder;
  for (const auto& component : components) {
    path /= component;
  }
  return path;
}

}  // namespace vx
