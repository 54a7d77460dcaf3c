/*
 * Cuts a path to its last component and looks its lowered extension up in the sorted table, with
 * kOctetStream as the fallback.
 */
#include "sync/media_type.h"

#include <algorithm>

#include "sync/file_name_parts.h"
#include "sync/media_type_table.h"

namespace vx {

std::string media_type_for(std::string_view relative_path) {
  const auto slash = relative_path.rfind('/');
  const auto name =
      slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  auto extension = split_name(name).extension;
  if (!extension || extension->empty()) {
    return std::string(kOctetStream);
  }
  // Folds only A to Z, whatever the locale; other bytes stay as they are.
  std::transform(extension->begin(), extension->end(), extension->begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  const auto table = media_type_table();
  const auto found = std::lower_bound(
      table.begin(), table.end(), std::string_view(*extension),
      [](const MediaTypeEntry& entry, std::string_view key) { return entry.extension < key; });
  // lower_bound stops at the first entry not below the key, which may be another extension.
  if (found == table.end() || found->extension != *extension) {
    return std::string(kOctetStream);
  }
  return std::string(found->media_type);
}

}  // namespace vx
