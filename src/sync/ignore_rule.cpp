#include "sync/ignore_rule.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "text/path_text.h"

namespace vx {
namespace {

constexpr std::string_view kTrashFolder = ".vellumox-trash";
constexpr std::array<std::string_view, 4> kIgnoredSuffixes = {".tmp", ".vellumox.tmp",
                                                              ".crdownload", ".partial"};
constexpr std::array<std::string_view, 3> kIgnoredNames = {"Thumbs.db", "desktop.ini", ".DS_Store"};

// The last component that names something, skipping "." and the empty
// component a trailing separator leaves; nullopt when there is none or it is
// "..".
std::optional<std::string> final_name(const std::filesystem::path& path) {
  std::optional<std::string> last;
  for (const auto& part : path.relative_path()) {
    std::string text = path_utf8_lossy(part);
    if (!text.empty() && text != ".") {
      last = std::move(text);
    }
  }
  if (last == "..") {
    return std::nullopt;
  }
  return last;
}

}  // namespace

bool folder_is_ignored(const std::filesystem::path& folder) {
  // Invalid sequences only ever become U+FFFD, so comparing the converted
  // text with ASCII names is a byte-for-byte comparison of the original.
  return std::any_of(folder.begin(), folder.end(),
                     [](const auto& part) { return path_utf8_lossy(part) == kTrashFolder; });
}

bool name_is_ignored(std::string_view name) {
  if (name.starts_with('.') || name.starts_with('~')) {
    return true;  // the trash folder's name among them
  }
  const auto is_suffix = [name](std::string_view suffix) { return name.ends_with(suffix); };
  if (std::any_of(kIgnoredSuffixes.begin(), kIgnoredSuffixes.end(), is_suffix)) {
    return true;
  }
  return std::find(kIgnoredNames.begin(), kIgnoredNames.end(), name) != kIgnoredNames.end();
}

bool should_ignore(const std::filesystem::path& path) {
  if (folder_is_ignored(path)) {
    return true;
  }
  const std::optional<std::string> name = final_name(path);
  return !name || name_is_ignored(*name);
}

}  // namespace vx
