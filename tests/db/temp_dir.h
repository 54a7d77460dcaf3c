// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vx::testing {

class TempDir {
 public:
  // Made under a random name that did not exist before, readable by the
  // user only (as mkdtemp does, on every OS).
  TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "vx-test-%08x%08x", random(), random());
      std::error_code ec;
      if (std::filesystem::create_directory(base / name, ec)) {
        path_ = base / name;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
      }
    }
    if (path_.empty()) {
      ADD_FAILURE() << "cannot create a temporary folder in " << base;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vx::testing
