#include "sync/file_name_parts.h"

#include <fmt/format.h>

#include "text/path_text.h"

namespace vx {
namespace {

// A name with no UTF-8 form gets U+FFFD in its derived names; the file
// itself keeps its name.
std::string name_text(const std::filesystem::path& path) {
  return path_utf8_lossy(path.filename());
}

std::filesystem::path sibling(const std::filesystem::path& path, const std::string& name) {
  return path.parent_path() / path_from_utf8(name);
}

// The name with `tag` between its stem and its extension.
std::string tagged(std::string_view file_name, const std::string& tag) {
  const NameParts parts = split_name(file_name);
  const std::string dot_extension = parts.extension ? "." + *parts.extension : std::string();
  return parts.stem + tag + dot_extension;
}

}  // namespace

NameParts split_name(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (file_name == ".." || dot == std::string_view::npos || dot == 0) {
    return {std::string(file_name), std::nullopt};
  }
  return {std::string(file_name.substr(0, dot)), std::string(file_name.substr(dot + 1))};
}

std::filesystem::path temp_download_path(const std::filesystem::path& local_path) {
  // Replacing the extension and appending to a name without one come to the
  // same text: the stem followed by ".vellumox.tmp".
  return sibling(local_path, split_name(name_text(local_path)).stem + ".vellumox.tmp");
}

std::filesystem::path conflict_copy_path(const std::filesystem::path& local_path,
                                         std::uint64_t seconds) {
  return sibling(local_path,
                 tagged(name_text(local_path), fmt::format(" (local conflict {})", seconds)));
}

std::string numbered_name(std::string_view file_name, std::uint64_t number) {
  return tagged(file_name, fmt::format(" ({})", number));
}

}  // namespace vx
