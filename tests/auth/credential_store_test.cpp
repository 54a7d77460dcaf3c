/*
 * Runs CredentialStore against an in-memory secret store and a clock held at one Unix second, so
 * that computed expiry times can be compared exactly. The fixture and the store share the same
 * secrets object: tests plant raw items, set faults and look at what remains on one side, and call
 * load, save, update_tokens, clear and the legacy migration on the other. A fault stays in force
 * across calls until it is cleared, so a test lifts it before it reads back what survived.
 */
#include "auth/credential_store.h"

#include <gtest/gtest.h>

#include "auth/credentials_json.h"
#include "auth_test_support.h"
#include "platform/sim/memory_secret_store.h"
#include "runtime/manual_clock.h"
#include "support/log_capture.h"

namespace vx::auth {
namespace {

using platform::MemorySecretStore;
using Op = MemorySecretStore::Operation;

constexpr std::uint64_t kNow = 1'700'000'000;

class CredentialStoreTest : public ::testing::Test {
 protected:
  std::vector<std::string> record_items() const {
    return secrets_->items(kCredentialService, kCredentialAccount);
  }
  void put_legacy(std::string_view account, std::string token) {
    secrets_->add_item(kLegacyService, account, std::move(token));
  }
  // Sums the access and refresh accounts, so 0 proves that both entries are gone.
  std::size_t legacy_count() const {
    return secrets_->items(kLegacyService, kLegacyAccessAccount).size() +
           secrets_->items(kLegacyService, kLegacyRefreshAccount).size();
  }

  // Must stay above store_: members are initialised in declaration order, and the initializer of
  // store_ uses this pointer.
  std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
  CredentialStore store_{
      secrets_, std::make_shared<ManualClock>(ManualClock::Mode::Held, from_unix_seconds(kNow))};
};

TEST_F(CredentialStoreTest, NothingStored) {
  // Having nothing stored is a normal outcome for load and clear. Only update_tokens reports it as
  // an error, as it has no record whose user it could keep.
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(store_.clear().ok());
  const auto updated = store_.update_tokens("a", "r");
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error(), "no credentials to update");
}

TEST_F(CredentialStoreTest, SaveLoadClearRoundTrip) {
  const auto credentials = testing::sample_credentials(kNow);
  ASSERT_TRUE(store_.save(credentials).ok());
  EXPECT_EQ(record_items(), std::vector{*credentials_to_json(credentials)});
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->value(), credentials);
  ASSERT_TRUE(store_.clear().ok());
  EXPECT_TRUE(record_items().empty());
}

TEST_F(CredentialStoreTest, AmbiguousEntryIsDeletedAndYieldsNothing) {
  // Adding twice leaves two items under one service and account, with nothing to tell which is
  // current. Loading removes both and reports success with no record.
  secrets_->add_item(kCredentialService, kCredentialAccount, "one");
  secrets_->add_item(kCredentialService, kCredentialAccount, "two");
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(record_items().empty());
}

TEST_F(CredentialStoreTest, FailuresCarryTheirFixedPrefix) {
  ASSERT_TRUE(store_.save(testing::sample_credentials(kNow)).ok());
  struct Case {
    Op operation;
    std::string message;
    // The error expected from each call; an empty string means that the call must succeed despite
    // the fault.
    std::string load, save, clear;
  };
  const Case cases[] = {
      {Op::Open, "bus gone", "keyring entry error: bus gone", "keyring entry error: bus gone",
       "keyring entry error: bus gone"},
      {Op::Read, "locked", "keyring load error: locked", "", ""},
      {Op::Write, "disk full", "", "keyring save error: disk full", ""},
      {Op::Erase, "denied", "", "", "keyring clear error: denied"},
  };
  for (const auto& c : cases) {
    secrets_->set_fault(c.operation, c.message);
    const auto loaded = store_.load();
    EXPECT_EQ(loaded.ok() ? "" : loaded.error(), c.load);
    const auto saved = store_.save(testing::sample_credentials(kNow + 1));
    EXPECT_EQ(saved.ok() ? "" : saved.error(), c.save);
    const auto cleared = store_.clear();
    EXPECT_EQ(cleared.ok() ? "" : cleared.error(), c.clear);
    secrets_->clear_faults();
    // The Read and Write rows end with a clear that works, so the record is gone and is saved
    // again to give the next row one to start from. The faults are lifted first, as a Write fault
    // would make this save fail too.
    if (record_items().empty()) {
      ASSERT_TRUE(store_.save(testing::sample_credentials(kNow)).ok());
    }
  }
}

TEST_F(CredentialStoreTest, FailedSaveKeepsTheEarlierRecord) {
  const auto first = testing::sample_credentials(kNow);
  ASSERT_TRUE(store_.save(first).ok());
  secrets_->set_fault(Op::Write, "disk full");
  EXPECT_FALSE(store_.save(testing::sample_credentials(kNow + 99)).ok());
  secrets_->clear_faults();
  EXPECT_EQ(store_.load()->value(), first);
}

TEST_F(CredentialStoreTest, UnreadableRecordIsADeserializeError) {
  secrets_->add_item(kCredentialService, kCredentialAccount,
                     R"({"access_token":"a","refresh_token":"r","access_token_expires_at":1,)"
                     R"("refresh_token_expires_at":2})");
  const auto loaded = store_.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "deserialize error: missing member `user`");
}

TEST_F(CredentialStoreTest, UpdateTokensSetsAssumedLifetimesAndKeepsTheUser) {
  // Built for time 5, this record expires at 905 and 86405. The values expected after the update,
  // 1700000900 and 1702592000, can therefore come only from the store's clock and not from the old
  // record.
  const auto before = testing::sample_credentials(5);
  ASSERT_TRUE(store_.save(before).ok());
  ASSERT_TRUE(store_.update_tokens("new-access", "new-refresh").ok());
  const auto after = store_.load()->value();
  EXPECT_EQ(after.access_token, "new-access");
  EXPECT_EQ(after.refresh_token, "new-refresh");
  EXPECT_EQ(after.access_token_expires_at, kNow + 900);
  EXPECT_EQ(after.refresh_token_expires_at, kNow + 2592000);
  EXPECT_EQ(after.user, before.user);
}

TEST_F(CredentialStoreTest, UpdateTokensPassesLoadErrorsOnUnchanged) {
  secrets_->add_item(kCredentialService, kCredentialAccount, "not json");
  const auto updated = store_.update_tokens("a", "r");
  ASSERT_FALSE(updated.ok());
  // Searching backwards from position 0 is a prefix test; the wording that follows the prefix is
  // left open.
  EXPECT_EQ(updated.error().rfind("deserialize error: ", 0), 0u) << updated.error();
}

TEST_F(CredentialStoreTest, MigrationMovesALegacyPairIntoARecord) {
  put_legacy(kLegacyAccessAccount, "old-access");
  put_legacy(kLegacyRefreshAccount, "old-refresh");
  store_.migrate_legacy_tokens();
  const auto migrated = store_.load()->value();
  // The legacy entries hold just the two tokens, so both expiry times are counted from the current
  // time and the user is the default one.
  EXPECT_EQ(migrated, (StoredCredentials{"old-access", "old-refresh", kNow + 900, kNow + 2592000,
                                         default_user()}));
  EXPECT_EQ(migrated.user.name, "Vellumox User");
  EXPECT_EQ(legacy_count(), 0u);
  store_.migrate_legacy_tokens();  // nothing left to do
  EXPECT_EQ(store_.load()->value(), migrated);
}

TEST_F(CredentialStoreTest, MigrationWithALoneLegacyTokenChangesNothing) {
  // One token is not enough to build a record, so nothing is written and the token stays where it
  // was.
  put_legacy(kLegacyRefreshAccount, "old-refresh");
  store_.migrate_legacy_tokens();
  EXPECT_TRUE(record_items().empty());
  EXPECT_EQ(secrets_->items(kLegacyService, kLegacyRefreshAccount),
            std::vector<std::string>{"old-refresh"});
}

TEST_F(CredentialStoreTest, MigrationKeepsACurrentRecordAndRemovesLegacyEntries) {
  const auto current = testing::sample_credentials(kNow);
  ASSERT_TRUE(store_.save(current).ok());
  put_legacy(kLegacyAccessAccount, "old-access");
  put_legacy(kLegacyRefreshAccount, "old-refresh");
  store_.migrate_legacy_tokens();
  // The record already saved wins; the legacy tokens are dropped without being merged into it.
  EXPECT_EQ(store_.load()->value(), current);
  EXPECT_EQ(legacy_count(), 0u);
}

TEST_F(CredentialStoreTest, MigrationWhoseSaveFailsStillRemovesLegacyEntriesAndWarnsOnce) {
  testing::LogCapture log;
  put_legacy(kLegacyAccessAccount, "old-access");
  put_legacy(kLegacyRefreshAccount, "old-refresh");
  secrets_->set_fault(Op::Write, "disk full");
  store_.migrate_legacy_tokens();
  // The legacy pair is removed even though the write failed, so neither place holds tokens after
  // this and a new sign-in is needed.
  EXPECT_EQ(legacy_count(), 0u);
  EXPECT_TRUE(record_items().empty());
  EXPECT_EQ(log.count("WARN vellumox_sync::auth::credential_store: failed to migrate legacy "
                      "tokens: keyring save error: disk full"),
            1)
      << log.dump();
  // Both legacy tokens start with `old-`, so this one count shows that neither reached the log.
  EXPECT_EQ(log.count("old-"), 0);
}

}  // namespace
}  // namespace vx::auth
