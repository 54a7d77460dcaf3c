/*
 * Deletes dated log files by the day in their name; the file's timestamps play no part.
 * remove_old_daily_files turns the current time into a cutoff day, then walks the directory once
 * and passes each name through day_of, which uses digits for the three number fields. A failed
 * deletion is recorded in its entry and the walk goes on, while an error in listing ends the loop
 * and returns what was gathered so far.
 */
#include "log/old_daily_files.h"

#include <charconv>
#include <optional>
#include <string>

#include "text/path_text.h"

namespace vx::log {
namespace {

using std::chrono::sys_days;

std::optional<int> digits(std::string_view text) {
  int value = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts a leading minus and stops at the first other character, so "-123" and
  // "12a4" need these extra tests.
  if (ec != std::errc() || stop != end || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  return value;
}

// The day in "{prefix}.YYYY-MM-DD", or nothing for any other name.
std::optional<sys_days> day_of(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kDateLength = 10;
  // The length is tested first, which keeps the index here and the fixed offsets below in range.
  if (name.size() != prefix.size() + 1 + kDateLength || !name.starts_with(prefix) ||
      name[prefix.size()] != '.') {
    return std::nullopt;
  }
  const auto date = name.substr(prefix.size() + 1);
  if (date[4] != '-' || date[7] != '-') {
    return std::nullopt;
  }
  const auto y = digits(date.substr(0, 4));
  const auto m = digits(date.substr(5, 2));
  const auto d = digits(date.substr(8, 2));
  if (!y || !m || !d) {
    return std::nullopt;
  }
  const std::chrono::year_month_day day{std::chrono::year{*y},
                                        std::chrono::month{static_cast<unsigned>(*m)},
                                        std::chrono::day{static_cast<unsigned>(*d)}};
  // Rejects dates such as 2023-02-29 or month 13 before the conversion to a day count.
  if (!day.ok()) {
    return std::nullopt;
  }
  return sys_days(day);
}

}  // namespace

std::vector<OldFileRemoval> remove_old_daily_files(const std::filesystem::path& dir,
                                                   std::string_view prefix,
                                                   std::chrono::system_clock::time_point now,
                                                   std::chrono::days keep) {
  // With keep = 14 and a time on 20 March the cutoff is 6 March: that day's file stays, 5 March
  // goes.
  const auto oldest_kept = std::chrono::floor<std::chrono::days>(now) - keep;
  std::vector<OldFileRemoval> removals;
  std::error_code ec;
  std::filesystem::directory_iterator entries(dir, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const auto& entry = *entries;
    const auto day = day_of(path_utf8_lossy(entry.path().filename()), prefix);
    std::error_code type_error;
    // is_regular_file follows links, so links are excluded separately.
    if (!day || *day >= oldest_kept || !entry.is_regular_file(type_error) ||
        entry.is_symlink(type_error)) {
      continue;
    }
    OldFileRemoval removal{entry.path(), {}};
    std::filesystem::remove(entry.path(), removal.error);
    removals.push_back(std::move(removal));
  }
  return removals;
}

}  // namespace vx::log
