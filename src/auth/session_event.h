// Session events: what background work (sign-in, sign-out, token refresh,
// the tray's own tasks) reports about the user's session to the tray, over
// the tray event channel.
//
// The payload types have constructors rather than being aggregates: GCC 12
// miscompiles an aggregate temporary that a coroutine passes by value to
// another coroutine (e.g. `co_await tx.send(Notification{...})`), leaving
// strings that point into the sender's frame.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "auth/credentials.h"

namespace vx::auth {

// Signed out: the tray shows its sign-in menu.
struct LoggedOut {
  friend bool operator==(const LoggedOut&, const LoggedOut&) = default;
};

// A sign-in waits for the user to enter `user_code` in the browser.
struct LoginPending {
  explicit LoginPending(std::string code) : user_code(std::move(code)) {}
  std::string user_code;
  friend bool operator==(const LoginPending&, const LoginPending&) = default;
};

struct LoggedIn {
  explicit LoggedIn(UserInfo signed_in) : user(std::move(signed_in)) {}
  UserInfo user;
  friend bool operator==(const LoggedIn&, const LoggedIn&) = default;
};

// A message for the user; the tray writes it to the log.
struct Notification {
  Notification(std::string title_text, std::string body_text)
      : title(std::move(title_text)), body(std::move(body_text)) {}
  std::string title;
  std::string body;
  friend bool operator==(const Notification&, const Notification&) = default;
};

using SessionEvent = std::variant<LoggedOut, LoginPending, LoggedIn, Notification>;

}  // namespace vx::auth
