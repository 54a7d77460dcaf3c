// A throw-away user for tests: a temporary folder with its own home and XDG
// folders, which this process can adopt (ScopedUser) or hand to a child.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace vx::testing {

class TestUser {
 public:
  TestUser() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    root = pattern;
    home = root / "home";
    config_home = root / "config";
    data_home = root / "data";
    for (const auto& dir : {home, config_home, data_home}) {
      std::filesystem::create_directories(dir);
    }
  }
  ~TestUser() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  // Where the client keeps config.toml, ".lock", "logs" and "data".
  std::filesystem::path config_dir() const {
    return config_home / "vellumox" / "Vellumox Sync" / "config";
  }
  std::filesystem::path config_file() const { return config_dir() / "config.toml"; }
  std::filesystem::path lock_file() const { return config_dir() / ".lock"; }
  std::filesystem::path log_dir() const { return config_dir() / "logs"; }

  std::filesystem::path root, home, config_home, data_home;
};

// Sets or, for nullopt, unsets an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      old_ = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// This process runs as `user` while the object lives.
class ScopedUser {
 public:
  explicit ScopedUser(const TestUser& user)
      : home_("HOME", user.home.string()),
        config_("XDG_CONFIG_HOME", user.config_home.string()),
        data_("XDG_DATA_HOME", user.data_home.string()) {}

 private:
  ScopedEnv home_, config_, data_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace vx::testing
