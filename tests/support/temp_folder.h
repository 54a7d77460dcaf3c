// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes, and the small file helpers tests share. Works
// the same on Linux and Windows: names are made here rather than by mkdtemp,
// and text meant as a path is read as UTF-8 (MinGW's path reads a narrow
// string in the ANSI code page).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace vx::testing {

// `text` (UTF-8) as a path, on every OS.
inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The UTF-8 text of `path`, on every OS.
inline std::string utf8_of(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return {text.begin(), text.end()};
}

class TempFolder {
 public:
  // Made under a random name that did not exist before, readable by the user
  // only where the OS has such bits. A failure ends the test program: every
  // test that asks for a folder writes into it.
  explicit TempFolder(std::string_view prefix = "vx-test-") {
    const auto base = std::filesystem::temp_directory_path();
    std::random_device device;
    // Mixed with the clock in case the random device is a fixed sequence.
    std::mt19937_64 random(
        (std::uint64_t{device()} << 32) ^ device() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[17];
      std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
      const auto candidate = base / (std::string(prefix) + suffix);
      std::error_code ec;
      // False without an error: the name is taken, so draw another.
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        return;
      }
      if (ec) {
        std::fprintf(stderr, "cannot create a temporary folder in %s: %s\n", utf8_of(base).c_str(),
                     ec.message().c_str());
        std::abort();
      }
    }
    std::fprintf(stderr, "no free temporary folder name in %s\n", utf8_of(base).c_str());
    std::abort();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, replacing what was there and creating its parent
// folders.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends `bytes` to `path` (created if missing) in a folder that exists.
inline void append_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of `path`; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vx::testing
