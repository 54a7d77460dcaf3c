// The session as one sync folder sees it: its tokens serve the folder only
// while the signed-in account is the one the folder's database belongs to,
// so a sign-in as someone else never sends this folder's files, or asks for
// anything, under the other account's name.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/session_access.h"
#include "db/state_store.h"

namespace vx {

// True iff `store` records the account `account_id` as its own.
bool folder_belongs_to(StateStore& store, const std::string& account_id);

class AccountBoundSession final : public SessionAccess {
 public:
  AccountBoundSession(std::shared_ptr<SessionAccess> session, StateStore store)
      : session_(std::move(session)), store_(std::move(store)) {}

  // The session's token iff it was issued to the folder's account.
  Task<std::optional<SessionToken>> access_token() override;
  // SignedOut, without asking the session, while another account is
  // signed in.
  Task<Renewal> renew_after_rejection(std::string rejected_access_token) override;
  // The session's account iff it is the folder's.
  std::optional<SessionAccount> account() const override;

 private:
  std::shared_ptr<SessionAccess> session_;
  mutable StateStore store_;
};

}  // namespace vx
