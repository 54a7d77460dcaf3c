// The value of a check, or the reason it was refused, never both.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vx::devserver {

template <class T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}  // NOLINT: implicit
  static Outcome refused(std::string reason) { return Outcome(std::nullopt, std::move(reason)); }

  bool ok() const { return value_.has_value(); }
  // REQUIRES: ok().
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // REQUIRES: !ok().
  const std::string& reason() const { return reason_; }

 private:
  Outcome(std::nullopt_t, std::string reason) : reason_(std::move(reason)) {}
  std::optional<T> value_;
  std::string reason_;
};

}  // namespace vx::devserver
