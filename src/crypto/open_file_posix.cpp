/*
 * Opens files with plain fopen, passing its null and errno on.
 */
#include "crypto/open_file.h"

namespace vx::detail {

std::FILE* open_for_reading(const std::filesystem::path& path) {
  return std::fopen(path.c_str(), "rb");
}

}  // namespace vx::detail
