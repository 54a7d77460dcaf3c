// An in-memory SessionAccess: one account and its access token, which the
// test signs in and out at will. A renewal runs the function the test gave
// (a new token, or nothing to refuse it, which signs out); without one it is
// refused; while unreachable, it fails and changes nothing. Counts the
// renewals it was asked for.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/session_access.h"

namespace vx::testing {

class MemorySession final : public SessionAccess {
 public:
  MemorySession() = default;  // signed out
  MemorySession(SessionAccount account, std::string access_token) {
    sign_in(std::move(account), std::move(access_token));
  }

  void sign_in(SessionAccount account, std::string access_token) {
    std::lock_guard lock(mutex_);
    account_ = std::move(account);
    token_ = std::move(access_token);
  }
  void sign_out() {
    std::lock_guard lock(mutex_);
    account_.reset();
    token_.clear();
  }
  void renew_with(std::function<std::optional<std::string>()> renew) {
    std::lock_guard lock(mutex_);
    renew_ = std::move(renew);
  }
  void set_unreachable(bool unreachable) {
    std::lock_guard lock(mutex_);
    unreachable_ = unreachable;
  }
  int renewals() const {
    std::lock_guard lock(mutex_);
    return renewals_;
  }
  // The token handed out now; empty while signed out.
  std::string token() const {
    std::lock_guard lock(mutex_);
    return token_;
  }

  Task<std::optional<SessionToken>> access_token() override {
    std::lock_guard lock(mutex_);
    if (!account_) {
      co_return std::nullopt;
    }
    co_return SessionToken{token_, account_->id};
  }

  Task<Renewal> renew_after_rejection(std::string rejected) override {
    std::lock_guard lock(mutex_);
    ++renewals_;
    if (!account_) {
      co_return Renewal::signed_out("not signed in");
    }
    if (!rejected.empty() && rejected != token_) {
      co_return Renewal::renewed();
    }
    if (unreachable_) {
      co_return Renewal::unreachable("service unreachable");
    }
    auto renewed = renew_ ? renew_() : std::nullopt;
    if (!renewed) {
      account_.reset();
      token_.clear();
      co_return Renewal::signed_out("Session expired or revoked");
    }
    token_ = std::move(*renewed);
    co_return Renewal::renewed();
  }

  std::optional<SessionAccount> account() const override {
    std::lock_guard lock(mutex_);
    return account_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<SessionAccount> account_;
  std::string token_;
  std::function<std::optional<std::string>()> renew_;
  int renewals_ = 0;
  bool unreachable_ = false;
};

}  // namespace vx::testing
