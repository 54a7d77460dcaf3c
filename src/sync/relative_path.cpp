#include "sync/relative_path.h"

#include <algorithm>
#include <vector>

#include "platform/lossy_text.h"

namespace vx {
namespace {

// The components that name something: the empty one a trailing separator
// leaves and "." are dropped, so "/s/./a" and "/s/a/" compare alike.
std::vector<std::filesystem::path> named_components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  return parts;
}

std::string with_forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

std::string to_relative_path(const std::filesystem::path& path,
                             const std::filesystem::path& sync_folder) {
  const auto parts = named_components(path);
  const auto folder = named_components(sync_folder);
  const bool under_folder = !folder.empty() && folder.size() <= parts.size() &&
                            std::equal(folder.begin(), folder.end(), parts.begin());
  if (!under_folder) {
    return with_forward_slashes(platform::path_utf8_lossy(path));
  }
  std::string key;
  for (auto it = parts.begin() + static_cast<std::ptrdiff_t>(folder.size()); it != parts.end();
       ++it) {
    if (!key.empty()) {
      key += '/';
    }
    key += platform::path_utf8_lossy(*it);
  }
  return with_forward_slashes(std::move(key));
}

}  // namespace vx
