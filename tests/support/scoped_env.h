// Sets or, for nullopt, unsets an environment variable until destroyed, then
// puts back what was there. Names and values are UTF-8 on every OS; on
// Windows the wide environment is the one changed, which _wgetenv and the
// Win32 calls read.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace vx::testing {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(get(name_)) {
    set(name_, value);
  }
  ~ScopedEnv() { set(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // The variable's value, or nullopt when unset.
  static std::optional<std::string> get(const std::string& name) {
#ifdef _WIN32
    if (const wchar_t* value = _wgetenv(wide(name).c_str())) {
      return utf8_of(std::filesystem::path(value));
    }
#else
    if (const char* value = std::getenv(name.c_str())) {
      return std::string(value);
    }
#endif
    return std::nullopt;
  }

  // Windows has no empty variables: setting one to "" removes it.
  static void set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
#else
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
#endif
  }

 private:
#ifdef _WIN32
  static std::wstring wide(const std::string& text) {
    return utf8_path(text).native();
  }
#endif

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vx::testing
