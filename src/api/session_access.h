// SessionAccess: how an API client reaches the signed-in session without
// holding tokens of its own. The session's owner (the TokenManager) is the
// only holder of the token pair; clients ask it for an access token before
// every request and ask it to renew once after the service rejected one.
//
// Every operation may be called from any task at once.
#pragma once

#include <optional>
#include <string>

#include "runtime/runtime.h"

namespace vx {

// The account a session belongs to.
struct SessionAccount {
  std::string id;  // the service's user id
  std::string email;

  friend bool operator==(const SessionAccount&, const SessionAccount&) = default;
};

// An access token together with the account it was issued to, read at one
// instant, so a sign-in as someone else can never pair one account's token
// with the other's name.
struct SessionToken {
  std::string access_token;
  std::string account_id;
};

struct Renewal {
  enum class Outcome {
    Renewed,      // the session now holds a token other than the rejected one
    SignedOut,    // there is no session (any more)
    Unreachable,  // the renewal failed for now (network, server); the session stays
  };
  Outcome outcome = Outcome::Renewed;
  std::string failure;  // why, unless Renewed

  static Renewal renewed() { return {Outcome::Renewed, {}}; }
  static Renewal signed_out(std::string why) { return {Outcome::SignedOut, std::move(why)}; }
  static Renewal unreachable(std::string why) { return {Outcome::Unreachable, std::move(why)}; }
};

class SessionAccess {
 public:
  virtual ~SessionAccess() = default;

  // The session's access token, renewed first when it is about to expire.
  // Nothing iff signed out. When a renewal cannot reach the service the
  // current token is yielded as it is.
  virtual Task<std::optional<SessionToken>> access_token() = 0;

  // The service answered 401 to `rejected_access_token` (empty: unknown).
  // Renews at most once however many callers ask: callers that arrive
  // while a renewal is under way share its outcome, and a caller whose
  // rejected token has already been replaced is answered Renewed at once.
  virtual Task<Renewal> renew_after_rejection(std::string rejected_access_token) = 0;

  // The account of the live session; nothing iff signed out. Never waits.
  virtual std::optional<SessionAccount> account() const = 0;
};

}  // namespace vx
