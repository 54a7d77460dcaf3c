// Makes a file unreadable to the test process, root included: the suite
// runs as root in CI, and root reads any file whatever its mode.
#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

namespace vx::testing {

// While it lives, the thread that made it (and every thread started from
// it meanwhile) obeys file modes; a mode-0 file is then unreadable.
class FileModesObeyed {
 public:
  FileModesObeyed() {
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header_, lowered);
  }
  ~FileModesObeyed() { ::syscall(SYS_capset, &header_, saved_); }
  FileModesObeyed(const FileModesObeyed&) = delete;
  FileModesObeyed& operator=(const FileModesObeyed&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
};

inline void set_readable(const std::filesystem::path& path, bool readable) {
  ::chmod(path.c_str(), readable ? 0644 : 0);
}

}  // namespace vx::testing
