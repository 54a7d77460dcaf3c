// The provider's error: a message that may wrap the error it was caused by.
// Log lines show the outermost message; the chain is there for debugging.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"

namespace vx::cloud_provider {

class ProviderError {
 public:
  explicit ProviderError(std::string message) : chain_{std::move(message)} {}
  ProviderError(std::string message, const platform::OsError& cause)
      : chain_{std::move(message), cause.display()} {}

  // This error wrapped in `outer`, which becomes the message.
  ProviderError wrap(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
  }

  // The outermost message.
  const std::string& display() const { return chain_.front(); }
  // Every message, outermost first, joined by ": ".
  std::string chain() const {
    std::string joined;
    for (const auto& message : chain_) {
      joined += joined.empty() ? message : ": " + message;
    }
    return joined;
  }

 private:
  std::vector<std::string> chain_;  // never empty
};

}  // namespace vx::cloud_provider
