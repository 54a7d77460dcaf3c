// The sign-in of a benchmark: one account's access token, never renewed
// (nothing: signed out, for transfers that need no token).
#pragma once

#include <optional>
#include <string>

#include "api/session_access.h"

namespace vx::bench {

inline constexpr const char* kBenchAccount = "bench";

class FixedSession final : public SessionAccess {
 public:
  explicit FixedSession(std::optional<std::string> access_token = std::nullopt)
      : token_(std::move(access_token)) {}

  Task<std::optional<SessionToken>> access_token() override {
    if (!token_) {
      co_return std::nullopt;
    }
    co_return SessionToken{*token_, kBenchAccount};
  }
  Task<Renewal> renew_after_rejection(std::string) override {
    co_return Renewal::signed_out("a benchmark's sign-in is not renewed");
  }
  std::optional<SessionAccount> account() const override {
    if (!token_) {
      return std::nullopt;
    }
    return SessionAccount{kBenchAccount, "bench@vellumox.test"};
  }

 private:
  std::optional<std::string> token_;
};

}  // namespace vx::bench
