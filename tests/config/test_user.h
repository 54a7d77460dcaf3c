// A throw-away user for tests: a temporary folder with its own home and
// per-user folders, which this process can adopt (ScopedUser) or hand to a
// child.
#pragma once

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace vx::testing {

class TestUser {
 public:
  TestUser() : root(folder_.path()) {
    home = root / "home";
    config_home = root / "config";
    data_home = root / "data";
    for (const auto& dir : {home, config_home, data_home}) {
      std::filesystem::create_directories(dir);
    }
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

 private:
  TempFolder folder_{"vx-user-"};

 public:
  std::filesystem::path root, home, config_home, data_home;
};

// This process runs as `user` while the object lives: the variables that
// name the per-user folders point into it (XDG on Linux; on Windows the
// profile, roaming and local application data folders).
class ScopedUser {
 public:
  explicit ScopedUser(const TestUser& user)
#ifdef _WIN32
      : home_("USERPROFILE", utf8_of(user.home)),
        config_("APPDATA", utf8_of(user.config_home)),
        data_("LOCALAPPDATA", utf8_of(user.data_home)){}
#else
      : home_("HOME", user.home.string()),
        config_("XDG_CONFIG_HOME", user.config_home.string()),
        data_("XDG_DATA_HOME", user.data_home.string()) {
  }
#endif

        private : ScopedEnv home_,
                  config_,
                  data_;
};

}  // namespace vx::testing
