/*
 * Computes SHA-256 as hexadecimal text, either over pieces handed in by a caller or over a whole
 * file. The file path reads chunks and feeds them to the same stream class, so both ways give the
 * same text for the same bytes.
 */
#include "crypto/checksum.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "crypto/open_file.h"
#include "crypto/sha256.h"
#include "text/path_text.h"

namespace vx {
namespace {

constexpr std::size_t kChunkSize = 65536;

// unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

SyncError io_error(const std::filesystem::path& path, int error_number) {
  return SyncError::io(path_utf8_lossy(path),
                       std::error_code(error_number, std::generic_category()));
}

std::string to_hex(const detail::Sha256Digest& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The high half of the byte comes first: 0xA7 becomes "a7".
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

struct ChecksumStream::Context {
  detail::Sha256 digest;
};

ChecksumStream::ChecksumStream() : context_(std::make_unique<Context>()) {}
// Defined here, where Context is a complete type, as unique_ptr needs in order to delete it.
ChecksumStream::~ChecksumStream() = default;

void ChecksumStream::update(std::string_view bytes) {
  // The result is not looked at here because a failed digest stays failed, and finish() then
  // returns nothing.
  context_->digest.update(bytes);
}

std::optional<std::string> ChecksumStream::finish() {
  auto digest = context_->digest.finish();
  if (!digest) {
    return std::nullopt;
  }
  return to_hex(*digest);
}

SyncResult<std::string> compute_checksum(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, CloseFile> file(detail::open_for_reading(path));
  if (!file) {
    return err(io_error(path, errno));
  }
  // The buffer below is the only one: stdio's own would copy every byte twice.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);

  ChecksumStream checksum;
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
    checksum.update(std::string_view(buffer.data(), count));
    // A short read means an error or the end. A file of 150000 bytes reads as 65536, 65536 and
    // 18928; one of exactly 65536 needs a second read of 0 bytes to see the end.
    if (count < buffer.size()) {
      if (std::ferror(file.get())) {
        return err(io_error(path, errno));
      }
      if (std::feof(file.get())) {
        break;
      }
    }
  }
  auto text = checksum.finish();
  if (!text) {
    return err(SyncError::io(path_utf8_lossy(path), "SHA-256 failed"));
  }
  return std::move(*text);
}

}  // namespace vx
