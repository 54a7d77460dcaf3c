// A test whose cases run tasks on a runtime of their own, started before
// each case and stopped after it.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "runtime/runtime.h"

namespace vx::testing {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Runtime::start();
    ASSERT_TRUE(started.ok()) << started.error();
    runtime_.emplace(std::move(started).value());
  }
  RuntimeHandle rt() const { return runtime_->handle(); }

  std::optional<Runtime> runtime_;
};

}  // namespace vx::testing
