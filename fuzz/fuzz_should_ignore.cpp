// The ignore rule against a second reading of its contract, written over the
// raw bytes with "/" as the only separator, and with the properties a caller
// relies on: a path under the trash folder is always ignored, and the answer
// does not depend on the folder a relative path is joined to.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "sync/ignore_rule.h"

namespace {

using vx::fuzz::require;

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The last component that is neither empty nor ".", if any.
std::optional<std::string_view> final_name(std::string_view path) {
  std::optional<std::string_view> name;
  for (const auto part : components(path)) {
    if (!part.empty() && part != ".") {
      name = part;
    }
  }
  return name;
}

bool expected_ignore(std::string_view path) {
  for (const auto part : components(path)) {
    if (part == ".vellumox-trash") {
      return true;
    }
  }
  const auto found = final_name(path);
  if (!found) {
    return true;
  }
  const std::string_view name = *found;
  if (name == ".." || name.starts_with('.') || name.starts_with('~')) {
    return true;
  }
  for (const auto suffix : {".tmp", ".vellumox.tmp", ".crdownload", ".partial"}) {
    if (name.ends_with(suffix)) {
      return true;
    }
  }
  return name == "Thumbs.db" || name == "desktop.ini" || name == ".DS_Store";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(vx::fuzz::as_text(data, size));
  const std::filesystem::path path(text);
  const bool ignored = vx::should_ignore(path);
  require(ignored == expected_ignore(text), "agrees with the rule read over raw bytes");
  require(vx::should_ignore(std::filesystem::path(".vellumox-trash/" + text)),
          "everything under the trash folder is ignored");
  // A path without a name is ignored, but the folder it joins to has one.
  if (!path.has_root_directory() && final_name(text)) {
    require(vx::should_ignore(std::filesystem::path("/home/user/Vellumox") / path) == ignored,
            "joining to the sync folder changes nothing");
  }
  return 0;
}
