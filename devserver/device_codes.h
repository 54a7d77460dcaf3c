// Device authorization grants: a secret device code the client polls with and
// a short user code the person approves or denies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clock.h"
#include "sqlite_db.h"

namespace vx::devserver {

struct DeviceGrantSettings {
  std::int64_t interval_secs = 5;
  std::int64_t expires_in_secs = 900;
};

struct IssuedDeviceCode {
  std::string device_code;
  std::string user_code;  // "BCDF-GHJK"
  std::int64_t expires_in = 0;
  std::int64_t interval = 0;
};

struct PollAnswer {
  enum class Kind { Pending, SlowDown, Denied, Expired, Unknown, Approved };
  Kind kind = Kind::Unknown;
  std::int64_t interval = 0;  // SlowDown: the raised interval
  std::string user_id;        // Approved
  std::string scope;          // Approved
};

enum class Decision { Done, NotFound, Expired, AlreadyDecided };

class DeviceCodes {
 public:
  DeviceCodes(Database& db, const Clock& clock, DeviceGrantSettings settings)
      : db_(db), clock_(clock), settings_(settings) {}

  IssuedDeviceCode issue(const std::string& client_id, const std::string& scope,
                         const std::string& device_name);
  // Polls faster than the code's interval are answered SlowDown and raise the
  // interval by 5 s. Approved is answered once; the code is spent afterwards.
  PollAnswer poll(const std::string& client_id, const std::string& device_code);
  // `user_code` is matched ignoring case, blanks and "-".
  Decision approve(const std::string& user_code, const std::string& user_id);
  Decision deny(const std::string& user_code);

  // Upper-case letters only, or nothing when it cannot be a user code.
  static std::optional<std::string> normalize_user_code(const std::string& user_code);

 private:
  Decision decide(const std::string& user_code, const char* state,
                  const std::optional<std::string>& user_id);

  Database& db_;
  const Clock& clock_;
  DeviceGrantSettings settings_;
};

}  // namespace vx::devserver
