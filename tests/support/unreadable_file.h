// Makes a file unreadable to the test process. Linux: by its mode, which
// root obeys only while a FileModesObeyed lives (the suite runs as root in
// CI, and root reads any file whatever its mode). Windows: by holding it
// open with no sharing, as a program that locks a file does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vx::testing {

#ifdef _WIN32

// Every process obeys sharing, whoever it runs as.
class FileModesObeyed {
 public:
  FileModesObeyed() {}  // user-provided: a test's variable of it is not "unused"
};

// While it lives, no other open of the file may read it.
class UnreadableFile {
 public:
  explicit UnreadableFile(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot lock " << path;
  }
  ~UnreadableFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

 private:
  HANDLE handle_;
};

#else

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

// While it lives, the file has mode 0; readable (0644) again after.
class UnreadableFile {
 public:
  explicit UnreadableFile(const std::filesystem::path& path) : path_(path) {
    ::chmod(path_.c_str(), 0);
  }
  ~UnreadableFile() { ::chmod(path_.c_str(), 0644); }
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

 private:
  std::filesystem::path path_;
};

#endif

}  // namespace vx::testing
