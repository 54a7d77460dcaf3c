/*
 * Keeps secrets in a multimap keyed by service and account, so one pair can hold several items at
 * once. open() hands out an entry bound to one pair, and that entry reads, writes and erases in
 * the State it shares with the store, under the State's mutex. Entry operations and open() check
 * for an injected fault first, so a faulted call leaves the items and the write count as they
 * were. add_item() and items() go to the State directly and ignore faults.
 */
#include "platform/sim/memory_secret_store.h"

#include "text/utf8.h"

namespace vx::platform {
namespace {

using Key = std::pair<std::string, std::string>;

bool usable_name(std::string_view name) {
  return !name.empty() && is_valid_utf8(name);
}

// Holds its own reference to the State, so an entry stays usable after the store that opened it is
// gone. Entries for the same pair see each other's changes.
class MemorySecretEntry final : public SecretEntry {
 public:
  MemorySecretEntry(std::shared_ptr<MemorySecretStore::State> state, Key key)
      : state_(std::move(state)), key_(std::move(key)) {}

  Result<std::string, SecretError> read() override {
    std::lock_guard lock(state_->mutex);
    if (auto fault = state_->faults.find(MemorySecretStore::Operation::Read);
        fault != state_->faults.end()) {
      return err(SecretError{SecretError::Kind::Other, fault->second});
    }
    // Counted before the lookup because find() on a multimap returns just one of several equal
    // keys, which would hide the ambiguity.
    const auto count = state_->items.count(key_);
    if (count == 0) {
      return err(SecretError{SecretError::Kind::NoEntry, "no matching entry"});
    }
    if (count > 1) {
      return err(SecretError{SecretError::Kind::Ambiguous, "several entries match"});
    }
    return state_->items.find(key_)->second;
  }

  Result<void, SecretError> write(std::string_view secret) override {
    std::lock_guard lock(state_->mutex);
    if (auto fault = state_->faults.find(MemorySecretStore::Operation::Write);
        fault != state_->faults.end()) {
      return err(SecretError{SecretError::Kind::Other, fault->second});
    }
    // Checked before the erase below, so a refused secret leaves the old one in place. The size is
    // in bytes, and a secret of exactly the limit passes.
    if (secret.size() > kCredentialManagerMaxSecretBytes) {
      return err(SecretError{SecretError::Kind::Other,
                             "the secret has " + std::to_string(secret.size()) +
                                 " bytes, more than the " +
                                 std::to_string(kCredentialManagerMaxSecretBytes) + " it keeps"});
    }
    // emplace() on a multimap adds beside equal keys, so the old items must go first. With two
    // items under the pair, both are dropped and one remains, which also ends the ambiguous state.
    state_->items.erase(key_);
    state_->items.emplace(key_, std::string(secret));
    ++state_->writes;
    return {};
  }

  Result<void, SecretError> erase() override {
    std::lock_guard lock(state_->mutex);
    if (auto fault = state_->faults.find(MemorySecretStore::Operation::Erase);
        fault != state_->faults.end()) {
      return err(SecretError{SecretError::Kind::Other, fault->second});
    }
    // Erasing by key removes all items of the pair and returns how many there were: two duplicates
    // both go without an Ambiguous error, and 0 becomes NoEntry.
    if (state_->items.erase(key_) == 0) {
      return err(SecretError{SecretError::Kind::NoEntry, "no matching entry"});
    }
    return {};
  }

 private:
  std::shared_ptr<MemorySecretStore::State> state_;
  Key key_;
};

}  // namespace

MemorySecretStore::MemorySecretStore() : state_(std::make_shared<State>()) {}

// Does not look for an item: a pair that has none still opens, and its absence shows up as NoEntry
// on read or erase.
Result<std::unique_ptr<SecretEntry>, SecretError> MemorySecretStore::open(
    std::string_view service, std::string_view account) {
  std::lock_guard lock(state_->mutex);
  if (auto fault = state_->faults.find(Operation::Open); fault != state_->faults.end()) {
    return err(SecretError{SecretError::Kind::Other, fault->second});
  }
  if (!usable_name(service) || !usable_name(account)) {
    return err(SecretError{SecretError::Kind::Other,
                           "service and account names must be non-empty UTF-8 text"});
  }
  return std::unique_ptr<SecretEntry>(
      new MemorySecretEntry(state_, Key(std::string(service), std::string(account))));
}

void MemorySecretStore::set_fault(Operation operation, std::string message) {
  std::lock_guard lock(state_->mutex);
  state_->faults[operation] = std::move(message);
}

void MemorySecretStore::clear_faults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

void MemorySecretStore::add_item(std::string_view service, std::string_view account,
                                 std::string secret) {
  std::lock_guard lock(state_->mutex);
  state_->items.emplace(Key(std::string(service), std::string(account)), std::move(secret));
}

std::vector<std::string> MemorySecretStore::items(std::string_view service,
                                                  std::string_view account) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> secrets;
  // A multimap keeps equal keys in insertion order, which gives the oldest-first result; a pair
  // without items yields an empty vector.
  const auto [first, last] =
      state_->items.equal_range(Key(std::string(service), std::string(account)));
  for (auto it = first; it != last; ++it) {
    secrets.push_back(it->second);
  }
  return secrets;
}

int MemorySecretStore::write_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->writes;
}

}  // namespace vx::platform
