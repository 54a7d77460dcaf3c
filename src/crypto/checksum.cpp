#include "crypto/checksum.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

namespace vx {
namespace {

constexpr std::size_t kChunkSize = 65536;

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct FreeDigest {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

SyncError io_error(const std::filesystem::path& path, int error_number) {
  return SyncError::io(path.string(), std::error_code(error_number, std::generic_category()));
}

std::string to_hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (unsigned i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

struct ChecksumStream::Context {
  std::unique_ptr<EVP_MD_CTX, FreeDigest> digest{EVP_MD_CTX_new()};
  bool ok = digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
};

ChecksumStream::ChecksumStream() : context_(std::make_unique<Context>()) {}
ChecksumStream::~ChecksumStream() = default;

void ChecksumStream::update(std::string_view bytes) {
  if (context_->ok && !bytes.empty()) {
    context_->ok = EVP_DigestUpdate(context_->digest.get(), bytes.data(), bytes.size()) == 1;
  }
}

std::optional<std::string> ChecksumStream::finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  if (!context_->ok || EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &size) != 1) {
    return std::nullopt;
  }
  return to_hex(digest.data(), size);
}

SyncResult<std::string> compute_checksum(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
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
    return err(SyncError::io(path.string(), "SHA-256 failed"));
  }
  return std::move(*text);
}

}  // namespace vx
