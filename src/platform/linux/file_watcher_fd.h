// OwnedFd: a file descriptor closed when its owner goes away.
#pragma once

#include <unistd.h>

#include <utility>

namespace vx::file_watcher {

// Holds one descriptor number, or -1 for none; a move hands the number over and leaves -1 behind,
// so two owners never close the same one.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    // Without this check, a self-move would close the descriptor and end up holding -1.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    // Keeps a later reset() or the destructor from closing a number the system may have reused.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace vx::file_watcher
