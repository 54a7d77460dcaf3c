/*
 * Wraps an opened file in an istream that owns it, refilling a 64 KiB buffer whenever the reader
 * has used it up.
 */
#include "sync/opened_file_stream.h"

#include <array>
#include <streambuf>
#include <utility>

namespace vx {
namespace {

class OpenedFileBuffer : public std::streambuf {
 public:
  explicit OpenedFileBuffer(platform::OpenedFile file) : file_(std::move(file)) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    const auto got = file_.read(buffer_);
    if (!got || *got == 0) {
      return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + *got);
    // Hands back the first byte without consuming it; to_int_type keeps a 0xFF byte distinct from
    // eof.
    return traits_type::to_int_type(*gptr());
  }

 private:
  platform::OpenedFile file_;
  std::array<char, 64 * 1024> buffer_{};
};

class OpenedFileStream : public std::istream {
 public:
  explicit OpenedFileStream(platform::OpenedFile file)
      : std::istream(nullptr), buffer_(std::move(file)) {
    // The base is built before buffer_, so the buffer is attached here, which also clears the
    // badbit a null buffer sets.
    rdbuf(&buffer_);
  }

 private:
  OpenedFileBuffer buffer_;
};

}  // namespace

std::unique_ptr<std::istream> stream_of(platform::OpenedFile file) {
  return std::make_unique<OpenedFileStream>(std::move(file));
}

}  // namespace vx
