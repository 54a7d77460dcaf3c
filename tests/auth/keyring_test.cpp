// The credential store against a real Secret Service (gnome-keyring on a
// private session bus, see tests/support/private_session.sh), checked by
// secret-tool, a client we did not write. What every secret store promises is
// checked in tests/platform/secret_store_contract_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "auth/credential_store.h"
#include "auth/credentials_json.h"
#include "auth_test_support.h"
#include "clock/clock.h"
#include "platform/secret_store.h"

namespace vx::auth {
namespace {

// Only the presence of the variable counts: an empty value or "0" also turns the tests on.
bool in_private_keyring() {
  return std::getenv("VX_PRIVATE_KEYRING") != nullptr;
}

// status is the raw value from pclose, not an exit code: 0 means the command ended with exit code
// 0, while on Linux exit code 1 shows up as 256. It stays -1 when popen fails.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a fixed shell command of the test's own making.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  // Appends exactly n bytes a round, so short reads and NUL bytes survive. The pipe is read to its
  // end before pclose, or the command could fail while still writing.
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), n);
  }
  result.status = pclose(pipe);
  return result;
}

// Only standard output is captured. Callers read a non-zero status as "no such entry".
CommandResult secret_tool_lookup(std::string_view service, std::string_view account) {
  return run("secret-tool lookup service '" + std::string(service) + "' account '" +
             std::string(account) + "'");
}

// printf %s adds no newline, so the stored secret is exactly the text given. The quoted values
// must not contain a single quote. extra_attributes goes in unquoted on purpose: "copy 1" has to
// split into an attribute name and its value.
void secret_tool_store(std::string_view service, std::string_view account, std::string_view secret,
                       std::string_view extra_attributes = "") {
  const auto r = run("printf %s '" + std::string(secret) +
                     "' | secret-tool store --label=test service '" + std::string(service) +
                     "' account '" + std::string(account) + "' " + std::string(extra_attributes));
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_EQ(r.status, 0) << r.output;
}

class KeyringCredentialStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running. store_ is a member, so it has already
    // been constructed by then.
    if (!in_private_keyring()) {
      GTEST_SKIP() << "runs only inside private_session.sh";
    }
  }
  CredentialStore store_{platform::make_user_secret_store()};
};

TEST_F(KeyringCredentialStore, SavedRecordIsWhatSecretToolReads) {
  const auto credentials = testing::sample_credentials(unix_seconds(SystemClock()));
  ASSERT_TRUE(store_.save(credentials).ok());
  const auto looked_up = secret_tool_lookup(kCredentialService, kCredentialAccount);
  EXPECT_EQ(looked_up.status, 0);
  // An exact comparison: even one added newline in the entry would fail it.
  EXPECT_EQ(looked_up.output, credentials_to_json(credentials).value());

  // A fresh store object (as after a restart) finds the same record.
  const CredentialStore later(platform::make_user_secret_store());
  EXPECT_EQ(later.load().value(), credentials);
  // Besides testing clear(), this removes the entry that the other tests would find under the same
  // service and account.
  ASSERT_TRUE(later.clear().ok());
  EXPECT_NE(secret_tool_lookup(kCredentialService, kCredentialAccount).status, 0);
}

TEST_F(KeyringCredentialStore, RecordWrittenByAnotherClientLoads) {
  // Both expiry times lie far in the past, yet the record must load: judging expiry is not the
  // store's job.
  secret_tool_store(kCredentialService, kCredentialAccount,
                    R"({"access_token":"a","refresh_token":"r","access_token_expires_at":1,)"
                    R"("refresh_token_expires_at":2,"user":{"id":"9","email":"e","name":"N"}})");
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->user.name, "N");
}

TEST_F(KeyringCredentialStore, AmbiguousEntryIsDeletedAndYieldsNothing) {
  // The extra attribute keeps the two entries apart. With equal attributes the second store would
  // replace the first, and nothing would be ambiguous.
  secret_tool_store(kCredentialService, kCredentialAccount, "one", "copy 1");
  secret_tool_store(kCredentialService, kCredentialAccount, "two", "copy 2");
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_FALSE(loaded->has_value());
  EXPECT_NE(secret_tool_lookup(kCredentialService, kCredentialAccount).status, 0);
}

TEST_F(KeyringCredentialStore, LegacyTokensMigrateAndTheirEntriesGo) {
  secret_tool_store(kLegacyService, kLegacyAccessAccount, "legacy-access");
  secret_tool_store(kLegacyService, kLegacyRefreshAccount, "legacy-refresh");
  // The old entries hold bare tokens without a user, which is why the migrated record carries
  // default_user().
  store_.migrate_legacy_tokens();
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->access_token, "legacy-access");
  EXPECT_EQ((*loaded)->refresh_token, "legacy-refresh");
  EXPECT_EQ((*loaded)->user, default_user());
  EXPECT_NE(secret_tool_lookup(kLegacyService, kLegacyAccessAccount).status, 0);
  EXPECT_NE(secret_tool_lookup(kLegacyService, kLegacyRefreshAccount).status, 0);
}

}  // namespace
}  // namespace vx::auth
