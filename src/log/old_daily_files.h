// Removal of the daily files ("{prefix}.YYYY-MM-DD", see DailyFile) whose
// day lies too far back.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace vx::log {

struct OldFileRemoval {
  std::filesystem::path path;
  std::error_code error;  // empty iff the file was removed
};

// Removes every regular file in `dir` named "{prefix}.YYYY-MM-DD" whose UTC
// day is more than `keep` days before the UTC day of `now`. The current
// day's file, later days and every other name are never touched.
// Returns one entry per file it tried to remove, in no particular order; a
// `dir` that cannot be listed yields none.
std::vector<OldFileRemoval> remove_old_daily_files(const std::filesystem::path& dir,
                                                   std::string_view prefix,
                                                   std::chrono::system_clock::time_point now,
                                                   std::chrono::days keep);

}  // namespace vx::log
