// Internal: opens a file for binary reading by its full path (wide on
// Windows), chosen by file in CMake. errno tells why on failure.
#pragma once

#include <cstdio>
#include <filesystem>

namespace vx::detail {

std::FILE* open_for_reading(const std::filesystem::path& path);

}  // namespace vx::detail
