// Turning the files and directories already in the sync folder into
// placeholders that keep their contents and are marked in sync.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/placeholder_conversion.h"

namespace vx::cloud_provider {

struct ConversionCounts {
  std::uint32_t converted = 0;  // placeholders made by this pass
  std::uint32_t skipped = 0;    // could not be opened or converted, e.g. placeholders already
};

// Converts every entry below `sync_folder`, children before their
// directory, the folder itself never. Nothing fails the pass: problems are
// counted or logged, and a summary line ends it (unless the folder cannot be
// listed at all).
ConversionCounts convert_existing_files(platform::PlaceholderConverter& converter,
                                        const std::filesystem::path& sync_folder);

}  // namespace vx::cloud_provider
