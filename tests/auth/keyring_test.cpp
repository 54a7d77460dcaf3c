// The secret store against a real Secret Service (gnome-keyring on a private
// session bus, see tests/support/private_session.sh), checked by secret-tool, a client
// we did not write. One table of contract cases runs against the real store
// and the in-memory one alike.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "auth/credential_store.h"
#include "auth/credentials_json.h"
#include "auth_test_support.h"
#include "platform/secret_store.h"
#include "platform/sim/memory_secret_store.h"

namespace vx::auth {
namespace {

using platform::SecretError;

bool in_private_keyring() {
  return std::getenv("VX_PRIVATE_KEYRING") != nullptr;
}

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
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), n);
  }
  result.status = pclose(pipe);
  return result;
}

CommandResult secret_tool_lookup(std::string_view service, std::string_view account) {
  return run("secret-tool lookup service '" + std::string(service) + "' account '" +
             std::string(account) + "'");
}

void secret_tool_store(std::string_view service, std::string_view account, std::string_view secret,
                       std::string_view extra_attributes = "") {
  const auto r = run("printf %s '" + std::string(secret) +
                     "' | secret-tool store --label=test service '" + std::string(service) +
                     "' account '" + std::string(account) + "' " + std::string(extra_attributes));
  ASSERT_EQ(r.status, 0) << r.output;
}

// The parameter names the implementation under test.
std::shared_ptr<platform::SecretStore> make_store(const std::string& name) {
  if (name == "SecretService") {
    return platform::make_user_secret_store();
  }
  return std::make_shared<platform::MemorySecretStore>();
}

class SecretStoreContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!in_private_keyring()) {
      GTEST_SKIP() << "runs only inside private_session.sh";
    }
    store_ = make_store(GetParam());
  }
  std::unique_ptr<platform::SecretEntry> open(std::string_view service, std::string_view account) {
    auto entry = store_->open(service, account);
    EXPECT_TRUE(entry.ok()) << entry.error().message;
    return entry.ok() ? std::move(entry).value() : nullptr;
  }
  std::shared_ptr<platform::SecretStore> store_;
};

TEST_P(SecretStoreContract, MissingEntryReadsAndErasesAsNoEntry) {
  const auto entry = open("com.vellumox.test", "nobody");
  ASSERT_TRUE(entry);
  const auto read = entry->read();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, SecretError::Kind::NoEntry);
  const auto erased = entry->erase();
  ASSERT_FALSE(erased.ok());
  EXPECT_EQ(erased.error().kind, SecretError::Kind::NoEntry);
}

TEST_P(SecretStoreContract, WriteReplacesAndEntriesStayDistinct) {
  const auto a = open("com.vellumox.test", "a");
  const auto b = open("com.vellumox.test", "b");
  const auto other_service = open("com.vellumox.other", "a");
  ASSERT_TRUE(a && b && other_service);
  ASSERT_TRUE(a->write(R"({"first":"é €"})").ok());
  ASSERT_TRUE(a->write(R"({"second":"é €"})").ok());
  ASSERT_TRUE(b->write("b-secret").ok());
  EXPECT_EQ(a->read().value_or(""), R"({"second":"é €"})");
  EXPECT_EQ(b->read().value_or(""), "b-secret");
  EXPECT_FALSE(other_service->read().ok());
  ASSERT_TRUE(a->erase().ok());
  EXPECT_FALSE(a->read().ok());
  EXPECT_EQ(b->read().value_or(""), "b-secret");
}

TEST_P(SecretStoreContract, UnusableNamesDoNotOpen) {
  EXPECT_FALSE(store_->open("", "account").ok());
  EXPECT_FALSE(store_->open("service", "").ok());
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContract,
                         ::testing::Values("SecretService", "InMemory"),
                         [](const auto& param_info) { return param_info.param; });

class KeyringCredentialStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_private_keyring()) {
      GTEST_SKIP() << "runs only inside private_session.sh";
    }
  }
  CredentialStore store_{platform::make_user_secret_store()};
};

TEST_F(KeyringCredentialStore, SavedRecordIsWhatSecretToolReads) {
  const auto credentials = testing::sample_credentials(unix_now());
  ASSERT_TRUE(store_.save(credentials).ok());
  const auto looked_up = secret_tool_lookup(kCredentialService, kCredentialAccount);
  EXPECT_EQ(looked_up.status, 0);
  EXPECT_EQ(looked_up.output, credentials_to_json(credentials).value());

  // A fresh store object (as after a restart) finds the same record.
  const CredentialStore later(platform::make_user_secret_store());
  EXPECT_EQ(later.load().value(), credentials);
  ASSERT_TRUE(later.clear().ok());
  EXPECT_NE(secret_tool_lookup(kCredentialService, kCredentialAccount).status, 0);
}

TEST_F(KeyringCredentialStore, RecordWrittenByAnotherClientLoads) {
  secret_tool_store(kCredentialService, kCredentialAccount,
                    R"({"access_token":"a","refresh_token":"r","access_token_expires_at":1,)"
                    R"("refresh_token_expires_at":2,"user":{"id":"9","email":"e","name":"N"}})");
  const auto loaded = store_.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->user.name, "N");
}

TEST_F(KeyringCredentialStore, AmbiguousEntryIsDeletedAndYieldsNothing) {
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
