// The extension-to-media-type table that web servers use, generated at
// build time from the system's mime.types (generate_media_types.cmake).
#pragma once

#include <span>
#include <string_view>

namespace vx {

struct MediaTypeEntry {
  std::string_view extension;  // lower case, without the dot
  std::string_view media_type;
};

// Sorted by extension, byte-wise, each extension once.
std::span<const MediaTypeEntry> media_type_table();

}  // namespace vx
