// A log file per UTC day: "{prefix}.YYYY-MM-DD" in one directory, opened for
// appending, switched to the next day's file once that day has begun.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "clock/clock.h"
#include "error/result.h"
#include "log/line_writer.h"

namespace vx::log {

// Called with each day's file path before the file is opened, so the caller
// can create it with the access it wants.
using PrepareFile = std::function<void(const std::filesystem::path&)>;

class DailyFile final : public LineWriter {
 public:
  // Opens (creating if needed) the file of the UTC day of `clock`'s
  // calendar time.
  // The error text names the file and the reason it could not be opened.
  static Result<std::unique_ptr<DailyFile>, std::string> open(std::filesystem::path dir,
                                                              std::string prefix,
                                                              std::shared_ptr<const Clock> clock,
                                                              PrepareFile prepare = {});

  // Rolls to the file of the current UTC day first when a new day has begun.
  // While that file cannot be opened, lines are lost; the next line tries
  // again.
  void append(std::string_view line) override;
  void flush() override;

  // "{prefix}.YYYY-MM-DD" for the UTC day of `time`.
  static std::string file_name(std::string_view prefix, std::chrono::system_clock::time_point time);

 private:
  DailyFile(std::filesystem::path dir, std::string prefix, std::shared_ptr<const Clock> clock,
            PrepareFile prepare);
  // Opens the current day's file. Returns the error text on failure.
  std::string open_current_day();

  std::filesystem::path dir_;
  std::string prefix_;
  std::shared_ptr<const Clock> clock_;
  PrepareFile prepare_;
  std::ofstream file_;
  std::chrono::system_clock::time_point next_day_;  // when the open file stops being current
  std::string pending_;                             // lines not yet written
};

}  // namespace vx::log
