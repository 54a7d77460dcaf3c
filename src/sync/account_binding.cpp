/*
 * Lets a session's account, tokens and renewals through only while its account matches the one
 * recorded in the state store. The match is looked up anew on each call, so nothing is cached
 * here.
 */
#include "sync/account_binding.h"

namespace vx {

bool folder_belongs_to(StateStore& store, const std::string& account_id) {
  auto recorded = store.get_account();
  // An empty result at either level counts as no match.
  return recorded && *recorded && (*recorded)->user_id == account_id;
}

Task<std::optional<SessionToken>> AccountBoundSession::access_token() {
  auto token = co_await session_->access_token();
  // Checks the account named in the token itself, after the await, so an account switch during the
  // wait is noticed.
  if (!token || !folder_belongs_to(store_, token->account_id)) {
    co_return std::nullopt;
  }
  co_return token;
}

Task<Renewal> AccountBoundSession::renew_after_rejection(std::string rejected_access_token) {
  const auto account = session_->account();
  if (!account) {
    co_return Renewal::signed_out("not signed in");
  }
  if (!folder_belongs_to(store_, account->id)) {
    co_return Renewal::signed_out("signed in as another account than the sync folder's");
  }
  co_return co_await session_->renew_after_rejection(std::move(rejected_access_token));
}

std::optional<SessionAccount> AccountBoundSession::account() const {
  auto account = session_->account();
  if (!account || !folder_belongs_to(store_, account->id)) {
    return std::nullopt;
  }
  return account;
}

}  // namespace vx
