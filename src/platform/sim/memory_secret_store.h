// An in-memory secret store that behaves like the Windows Credential Manager
// (its size limit, names that must be UTF-8), with knobs: injected failures
// per operation, and several items under one service and account (the
// ambiguous case).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/secret_store.h"

namespace vx::platform {

class MemorySecretStore final : public SecretStore {
 public:
  enum class Operation { Open, Read, Write, Erase };

  MemorySecretStore();

  Result<std::unique_ptr<SecretEntry>, SecretError> open(std::string_view service,
                                                         std::string_view account) override;

  // Every later call of `operation` fails with `message` (kind Other) and
  // changes nothing, until clear_faults().
  void set_fault(Operation operation, std::string message);
  void clear_faults();
  // Adds one more item under the pair beside any already there, as another
  // client of the store might.
  void add_item(std::string_view service, std::string_view account, std::string secret);
  // The secrets stored under the pair, oldest first.
  std::vector<std::string> items(std::string_view service, std::string_view account) const;
  // Number of successful writes so far, over all entries.
  int write_count() const;

  struct State {
    mutable std::mutex mutex;
    std::multimap<std::pair<std::string, std::string>, std::string> items;
    std::map<Operation, std::string> faults;
    int writes = 0;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vx::platform
