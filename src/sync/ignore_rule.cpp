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

bool should_ignore(const std::filesystem::path& path) {
  // Invalid sequences only ever become U+FFFD, so comparing the converted
  // text with ASCII names is a byte-for-byte comparison of the original.
  for (const auto& part : path) {
    if (path_utf8_lossy(part) == kTrashFolder) {
      return true;
    }
  }
  const std::optional<std::string> name = final_name(path);
  if (!name) {
    return true;
  }
  const std::string_view text = *name;
  if (text.starts_with('.') || text.starts_with('~')) {
    return true;
  }
  const auto is_suffix = [text](std::string_view suffix) { return text.ends_with(suffix); };
  if (std::any_of(kIgnoredSuffixes.begin(), kIgnoredSuffixes.end(), is_suffix)) {
    return true;
  }
  return std::find(kIgnoredNames.begin(), kIgnoredNames.end(), text) != kIgnoredNames.end();
}

}  // namespace vx
