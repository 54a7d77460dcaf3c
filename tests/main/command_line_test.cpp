/*
 * Feeds argument lists to parse_command_line and checks the fixed texts for version and help.
 * Arguments the parser does not recognise are skipped and not rejected, so a misspelt option
 * starts the client.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(CommandLine, RequestsMatchWholeArgumentsAndUnregisterWinsAnywhere) {
  using Args = std::vector<std::string>;
  using R = CommandLineRequest;
  // --unregister wins from any position, even after --help. Between --help and --version the first
  // one counts, so both orders are listed. Matching is exact: a different case, an added "=yes" or
  // a longer word is not the option.
  const struct {
    Args args;
    R expected;
  } cases[] = {
      {{}, R::RunClient},
      {{"--unregister"}, R::Unregister},
      {{"--verbose", "--unregister"}, R::Unregister},
      {{"--unregister", "extra"}, R::Unregister},
      {{"--version", "--unregister"}, R::Unregister},
      {{"--help", "--unregister"}, R::Unregister},
      {{"--Unregister"}, R::RunClient},
      {{"--unregister=yes"}, R::RunClient},
      {{"unregister"}, R::RunClient},
      {{"--version"}, R::Version},
      {{"--quiet", "--version"}, R::Version},
      {{"--help"}, R::Help},
      {{"--help", "--version"}, R::Help},
      {{"--version", "--help"}, R::Version},
      {{"-h"}, R::RunClient},
      {{"--versions"}, R::RunClient},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_command_line(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, VersionIsOneLineAndHelpNamesEveryOption) {
  EXPECT_EQ(version_text(), "Vellumox Sync 0.1.0");
  const auto help = help_text();
  EXPECT_TRUE(help.ends_with('\n'));
  // A new option has to be added to this list by hand, or its absence from the help text goes
  // unnoticed.
  for (const auto* option : {"--unregister", "--version", "--help"}) {
    EXPECT_NE(help.find(option), std::string_view::npos) << option;
  }
}

}  // namespace
}  // namespace vx
