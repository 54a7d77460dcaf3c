/*
 * Simulates opening files and turning them into placeholders, without altering the files.
 * open_with_oplock() checks the real file and the held set, then returns a File whose conversion
 * is noted in the owner's sets and whose destruction closes the handle count. Each File refers
 * back to the converter, which must outlive it.
 */
#include "platform/sim/sim_placeholder_converter.h"

#include <system_error>

namespace vx::platform::sim {

class SimPlaceholderConverter::File final : public OplockedFile {
 public:
  File(SimPlaceholderConverter& owner, std::filesystem::path path)
      : owner_(owner), path_(std::move(path)) {}

  ~File() override {
    std::lock_guard lock(owner_.mutex_);
    --owner_.open_handles_;
  }

  Result<void, OsError> convert_to_placeholder() override {
    std::lock_guard lock(owner_.mutex_);
    // insert() reports whether the key was new, so one step both tests and marks the file: a
    // second conversion fails and is not added to conversions_.
    if (!owner_.placeholders_.insert(key(path_)).second) {
      return err(OsError{0x8007017C, "The cloud operation is invalid."});
    }
    owner_.conversions_.push_back(path_);
    return {};
  }

 private:
  SimPlaceholderConverter& owner_;
  std::filesystem::path path_;
};

// Brings spellings of one path to a common form, so "dir/../a.txt" and "a.txt" match when dir is a
// plain directory. If resolving fails, the path is only tidied as text.
std::filesystem::path SimPlaceholderConverter::key(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : absolute;
}

void SimPlaceholderConverter::hold_exclusively(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  held_.insert(key(path));
}

bool SimPlaceholderConverter::is_placeholder(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  return placeholders_.count(key(path)) != 0;
}

std::vector<std::filesystem::path> SimPlaceholderConverter::conversions() const {
  std::lock_guard lock(mutex_);
  return conversions_;
}

int SimPlaceholderConverter::open_handles() const {
  std::lock_guard lock(mutex_);
  return open_handles_;
}

Result<std::unique_ptr<OplockedFile>, OsError> SimPlaceholderConverter::open_with_oplock(
    const std::filesystem::path& path) {
  std::error_code ec;
  // With an error code passed, exists() returns false instead of throwing, so a path that cannot
  // be examined is also reported as not found. This comes before the held check, so a held path
  // that is missing gives this error.
  if (!std::filesystem::exists(path, ec)) {
    return err(OsError{0x80070002, "The system cannot find the file specified."});
  }
  std::lock_guard lock(mutex_);
  if (held_.count(key(path)) != 0) {
    return err(OsError{0x80070020,
                       "The process cannot access the file because it is being used by "
                       "another process."});
  }
  ++open_handles_;
  return std::unique_ptr<OplockedFile>(std::make_unique<File>(*this, path));
}

}  // namespace vx::platform::sim
