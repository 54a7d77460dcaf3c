// Renaming that never destroys an existing file, for copies of the user's
// work.
#pragma once

#include <filesystem>
#include <system_error>

#include "error/result.h"

namespace vx {

// Moves `from` to `to` iff nothing exists at `to`; fails with
// std::errc::file_exists otherwise, leaving both untouched. On file systems
// that support hard links the check and the move are one atomic step.
Result<void, std::error_code> move_without_replacing(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);

}  // namespace vx
