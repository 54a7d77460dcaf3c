// Placeholder conversion over real files: which paths are placeholders is
// kept in memory, so a second pass over the same tree finds them converted.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "platform/placeholder_conversion.h"

namespace vx::platform::sim {

class SimPlaceholderConverter final : public PlaceholderConverter {
 public:
  // Opening `path` fails with a sharing violation, as for a file another
  // program holds open exclusively.
  void hold_exclusively(const std::filesystem::path& path);

  bool is_placeholder(const std::filesystem::path& path) const;
  // Successful conversions, in order.
  std::vector<std::filesystem::path> conversions() const;
  // Handles opened and not yet closed.
  int open_handles() const;

  Result<std::unique_ptr<OplockedFile>, OsError> open_with_oplock(
      const std::filesystem::path& path) override;

 private:
  class File;
  static std::filesystem::path key(const std::filesystem::path& path);

  mutable std::mutex mutex_;
  std::set<std::filesystem::path> held_;
  std::set<std::filesystem::path> placeholders_;
  std::vector<std::filesystem::path> conversions_;
  int open_handles_ = 0;
};

}  // namespace vx::platform::sim
