#include "sync/file_name_parts.h"

#include <fmt/format.h>

namespace vx {
namespace {

std::string name_text(const std::filesystem::path& path) {
  const auto text = path.filename().u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path sibling(const std::filesystem::path& path, const std::string& name) {
  return path.parent_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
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
  const NameParts parts = split_name(name_text(local_path));
  const std::string dot_extension = parts.extension ? "." + *parts.extension : std::string();
  return sibling(local_path,
                 fmt::format("{} (local conflict {}){}", parts.stem, seconds, dot_extension));
}

}  // namespace vx
