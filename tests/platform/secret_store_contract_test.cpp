// One table of what a secret store promises, run against every store this OS
// has: the in-memory one everywhere, the Secret Service on Linux (inside
// tests/support/private_session.sh, which gives each test its own keyring),
// the Credential Manager on Windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process_lookup.h"
#include "platform/secret_store.h"
#include "platform/sim/memory_secret_store.h"

namespace vx::platform {
namespace {

struct StoreUnderTest {
  const char* name;
  std::function<std::shared_ptr<SecretStore>()> make;
  // The largest secret the store keeps, when it has a limit.
  std::optional<std::size_t> max_secret_bytes;
  bool needs_private_keyring = false;
};

void PrintTo(const StoreUnderTest& store, std::ostream* out) {
  *out << store.name;
}

std::vector<StoreUnderTest> stores() {
  std::vector<StoreUnderTest> all{{"InMemory", [] { return std::make_shared<MemorySecretStore>(); },
                                   kCredentialManagerMaxSecretBytes}};
#ifdef _WIN32
  all.push_back({"CredentialManager", make_user_secret_store, kCredentialManagerMaxSecretBytes});
#else
  all.push_back({"SecretService", make_user_secret_store, std::nullopt, true});
#endif
  return all;
}

std::vector<StoreUnderTest> stores_with_a_size_limit() {
  std::vector<StoreUnderTest> limited;
  for (auto& store : stores()) {
    if (store.max_secret_bytes) {
      limited.push_back(std::move(store));
    }
  }
  return limited;
}

std::string store_name(const ::testing::TestParamInfo<StoreUnderTest>& info) {
  return info.param.name;
}

// Entries are named after this process, since the Credential Manager of a
// Wine prefix is shared by test processes that run in parallel; whatever a
// test wrote is erased after it.
class SecretStoreContract : public ::testing::TestWithParam<StoreUnderTest> {
 protected:
  void SetUp() override {
    if (GetParam().needs_private_keyring && std::getenv("VX_PRIVATE_KEYRING") == nullptr) {
      GTEST_SKIP() << "runs only inside private_session.sh";
    }
    store_ = GetParam().make();
  }
  void TearDown() override {
    for (auto& entry : opened_) {
      (void)entry->erase();
    }
  }

  // `suffix` tells the test's services apart.
  std::string service(std::string_view suffix = "test") const {
    return "com.vellumox." + std::string(suffix) + "-" + std::to_string(current_process_id());
  }
  SecretEntry* open(std::string_view service, std::string_view account) {
    auto entry = store_->open(service, account);
    EXPECT_TRUE(entry.ok()) << entry.error().message;
    if (!entry.ok()) {
      return nullptr;
    }
    opened_.push_back(std::move(entry).value());
    return opened_.back().get();
  }

  std::shared_ptr<SecretStore> store_;
  std::vector<std::unique_ptr<SecretEntry>> opened_;
};

TEST_P(SecretStoreContract, MissingEntryReadsAndErasesAsNoEntry) {
  auto* entry = open(service(), "nobody");
  ASSERT_TRUE(entry);
  const auto read = entry->read();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind, SecretError::Kind::NoEntry);
  const auto erased = entry->erase();
  ASSERT_FALSE(erased.ok());
  EXPECT_EQ(erased.error().kind, SecretError::Kind::NoEntry);
}

TEST_P(SecretStoreContract, WriteReplacesAndEntriesStayDistinct) {
  auto* a = open(service(), "a");
  auto* b = open(service(), "b");
  auto* other_service = open(service("other"), "a");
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

  // A second entry object of the same pair (as after a restart) sees it too.
  auto* b_again = open(service(), "b");
  ASSERT_TRUE(b_again);
  EXPECT_EQ(b_again->read().value_or(""), "b-secret");
}

TEST_P(SecretStoreContract, UnusableNamesDoNotOpen) {
  const struct {
    std::string_view service, account;
  } unusable[] = {{"", "account"}, {"service", ""}, {"\xFF", "account"}, {"service", "\xC3"}};
  for (const auto& names : unusable) {
    EXPECT_FALSE(store_->open(names.service, names.account).ok())
        << ::testing::PrintToString(std::string(names.service)) << " "
        << ::testing::PrintToString(std::string(names.account));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContract, ::testing::ValuesIn(stores()), store_name);

// Only for the stores with a limit.
class SecretStoreSizeLimit : public SecretStoreContract {};

TEST_P(SecretStoreSizeLimit, ALargerSecretIsRefusedAndTheEarlierOneKept) {
  const auto limit = *GetParam().max_secret_bytes;
  auto* entry = open(service(), "ada@example.test");
  ASSERT_TRUE(entry);
  const std::string largest(limit, 's');
  ASSERT_TRUE(entry->write(largest).ok());
  EXPECT_EQ(entry->read().value_or(""), largest);

  const auto too_large = entry->write(std::string(limit + 1, 't'));
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error().kind, SecretError::Kind::Other);
  EXPECT_NE(too_large.error().message.find(std::to_string(limit)), std::string::npos)
      << too_large.error().message;
  EXPECT_EQ(entry->read().value_or(""), largest);
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreSizeLimit,
                         ::testing::ValuesIn(stores_with_a_size_limit()), store_name);

}  // namespace
}  // namespace vx::platform
