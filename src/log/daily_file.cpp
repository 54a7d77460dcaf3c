#include "log/daily_file.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "text/path_text.h"

namespace vx::log {
namespace {

// Held lines are written once they reach this size, so that a burst does not
// grow the buffer without bound.
constexpr std::size_t kFlushThreshold = 64 * 1024;

}  // namespace

DailyFile::DailyFile(std::filesystem::path dir, std::string prefix,
                     std::shared_ptr<const Clock> clock, PrepareFile prepare)
    : dir_(std::move(dir)),
      prefix_(std::move(prefix)),
      clock_(std::move(clock)),
      prepare_(std::move(prepare)) {}

Result<std::unique_ptr<DailyFile>, std::string> DailyFile::open(std::filesystem::path dir,
                                                                std::string prefix,
                                                                std::shared_ptr<const Clock> clock,
                                                                PrepareFile prepare) {
  std::unique_ptr<DailyFile> file(
      new DailyFile(std::move(dir), std::move(prefix), std::move(clock), std::move(prepare)));
  if (auto error = file->open_current_day(); !error.empty()) {
    return err(std::move(error));
  }
  return file;
}

std::string DailyFile::file_name(std::string_view prefix,
                                 std::chrono::system_clock::time_point time) {
  return fmt::format("{}.{:%Y-%m-%d}", prefix,
                     std::chrono::time_point_cast<std::chrono::seconds>(time));
}

std::string DailyFile::open_current_day() {
  const auto now = clock_->wall_now();
  const auto path = dir_ / file_name(prefix_, now);
  file_.close();
  file_.clear();
  // Unbuffered: each flush() is one append of whole lines, so lines of two
  // processes writing the same day's file never interleave mid-line.
  file_.rdbuf()->pubsetbuf(nullptr, 0);
  if (prepare_) {
    prepare_(path);
  }
  errno = 0;
  file_.open(path, std::ios::binary | std::ios::app);
  if (!file_.is_open()) {
    const int reason = errno != 0 ? errno : EIO;
    return fmt::format("cannot open {}: {}", path_utf8_lossy(path),
                       std::error_code(reason, std::generic_category()).message());
  }
  next_day_ = std::chrono::floor<std::chrono::days>(now) + std::chrono::days{1};
  return {};
}

void DailyFile::append(std::string_view line) {
  if (!file_.is_open() || clock_->wall_now() >= next_day_) {
    flush();  // what is held belongs to the day that just ended
    if (!open_current_day().empty()) {
      return;
    }
  }
  pending_ += line;
  pending_ += '\n';
  if (pending_.size() >= kFlushThreshold) {
    flush();
  }
}

void DailyFile::flush() {
  if (file_.is_open() && !pending_.empty()) {
    file_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    file_.flush();
    file_.clear();  // a failed write loses these lines, not the later ones
  }
  pending_.clear();
}

}  // namespace vx::log
