#include "main/command_line.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(CommandLine, UnregisterIsAnyArgumentThatMatchesExactly) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(wants_unregister(Args{"--unregister"}));
  EXPECT_TRUE(wants_unregister(Args{"--verbose", "--unregister"}));
  EXPECT_TRUE(wants_unregister(Args{"--unregister", "extra"}));
  EXPECT_FALSE(wants_unregister(Args{}));
  EXPECT_FALSE(wants_unregister(Args{"--Unregister"}));
  EXPECT_FALSE(wants_unregister(Args{"--unregister=yes"}));
  EXPECT_FALSE(wants_unregister(Args{"unregister"}));
}

}  // namespace
}  // namespace vx
