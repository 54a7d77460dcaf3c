/*
 * Sets up and removes the Explorer navigation pane entry in a simulated user registry and compares
 * the keys and values left behind. Setup writes its rows in a fixed order and stops at the first
 * failure, so one table lists the expected values and another the error for each step. Removal
 * goes on after a failure and only warns. It deletes the entry's own keys but takes no more than a
 * single value from the key that hides desktop icons.
 */
#include "cloud_provider/nav_pane.h"

#include <gtest/gtest.h>

#include "log/log_targets.h"
#include "platform/sim/sim_user_registry.h"
#include "support/log_capture.h"

namespace vx::cloud_provider {
namespace {

using platform::sim::RegistryValue;
using platform::sim::SimUserRegistry;
using testing::LogCapture;

// Absolute folders of the OS at hand: the code pins what it is given.
#ifdef _WIN32
const std::string kFolder = "C:\\Users\\u\\Vellumox";
const std::string kMoved = "C:\\Users\\u\\Moved";
#else
const std::string kFolder = "/home/u/Vellumox";
const std::string kMoved = "/home/u/Moved";
#endif

// These strings are built from top to bottom, each from the ones above it, so their order matters:
// moved above kClsid, kKey1 would read a string not yet constructed.
const std::string kClsid(kProviderClsid);
const std::string kKey1 = "Software\\Classes\\CLSID\\" + kClsid;
const std::string kBag = kKey1 + "\\Instance\\InitPropertyBag";
const std::string kShellFolder = kKey1 + "\\ShellFolder";
const std::string kKey11 =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\" + kClsid;
const std::string kKey12 =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";

// One registry value. An empty name stands for the default value of the key.
struct Row {
  std::string key;
  std::string name;
  RegistryValue data;
};

// Only TargetFolderPath depends on the folder; the other rows are the same for every setup. Text
// is wrapped in std::string and numbers are unsigned, so each row compares by type as well as by
// content.
std::vector<Row> expected_rows(const std::string& folder) {
  return {
      {kKey1, "", std::string("Vellumox")},
      {kKey1 + "\\DefaultIcon", "", std::string("C:\\vx.exe,0")},
      {kKey1, "System.IsPinnedToNameSpaceTree", 1u},
      {kKey1, "SortOrderIndex", 0x42u},
      {kKey1 + "\\InProcServer32", "", std::string("%systemroot%\\system32\\shell32.dll")},
      {kKey1 + "\\Instance", "CLSID", std::string("{0E5AAE11-A475-4c5b-AB00-C66DE400274E}")},
      {kBag, "Attributes", 0x11u},
      {kBag, "TargetFolderPath", folder},
      {kShellFolder, "FolderValueFlags", 0x28u},
      {kShellFolder, "Attributes", 0xF080004Du},
      {kKey11, "", std::string("Vellumox")},
      {kKey12, kClsid, 1u},
  };
}

TEST(NavigationPane, WritesEveryRowAndOverwritesOnASecondSetup) {
  SimUserRegistry registry;
  LogCapture logs;
  ASSERT_TRUE(setup_navigation_pane(registry, kFolder, "C:\\vx.exe,0").ok());
  // A second start with a changed sync folder overwrites the pinned target.
  ASSERT_TRUE(setup_navigation_pane(registry, kMoved, "C:\\vx.exe,0").ok());

  // Every row is checked against the second folder, so a setup that skipped existing values would
  // fail on TargetFolderPath.
  for (const auto& row : expected_rows(kMoved)) {
    EXPECT_EQ(registry.value(row.key, row.name), row.data) << row.key << " " << row.name;
  }
  EXPECT_TRUE(logs.has("INFO", log::kProviderNavPane, "navigation pane configured for: " + kMoved));
}

TEST(NavigationPane, TheFirstFailureStopsWithItsMessage) {
  const platform::OsError denied{5, "Access is denied."};
  struct Case {
    std::string key;
    // An empty string is not the same as nothing: it names the key's default value, whose writing
    // then fails.
    std::optional<std::string> value;  // nothing: creating the key fails
    std::string message;
  };
  // The cases follow the order of the steps in setup: eight keys created and twelve values
  // written. A new step needs its case at the matching place, as the check on the index below
  // relies on the order.
  const std::vector<Case> cases = {
      {kKey1, std::nullopt, "failed to create CLSID key"},
      {kKey1, "", "failed to set CLSID default value"},
      {kKey1 + "\\DefaultIcon", std::nullopt, "failed to create DefaultIcon key"},
      {kKey1 + "\\DefaultIcon", "", "failed to set icon"},
      {kKey1, "System.IsPinnedToNameSpaceTree", "failed to set IsPinnedToNameSpaceTree"},
      {kKey1, "SortOrderIndex", "failed to set SortOrderIndex"},
      {kKey1 + "\\InProcServer32", std::nullopt, "failed to create InProcServer32 key"},
      {kKey1 + "\\InProcServer32", "", "failed to set InProcServer32"},
      {kKey1 + "\\Instance", std::nullopt, "failed to create Instance key"},
      {kKey1 + "\\Instance", "CLSID", "failed to set Instance CLSID"},
      {kBag, std::nullopt, "failed to create InitPropertyBag key"},
      {kBag, "Attributes", "failed to set Attributes"},
      {kBag, "TargetFolderPath", "failed to set TargetFolderPath"},
      {kShellFolder, std::nullopt, "failed to create ShellFolder key"},
      {kShellFolder, "FolderValueFlags", "failed to set FolderValueFlags"},
      {kShellFolder, "Attributes", "failed to set ShellFolder Attributes"},
      {kKey11, std::nullopt, "failed to create Desktop NameSpace key"},
      {kKey11, "", "failed to set NameSpace value"},
      {kKey12, std::nullopt, "failed to create HideDesktopIcons key"},
      {kKey12, kClsid, "failed to set hide desktop icon"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // A fresh registry for each case, so neither rows nor faults carry over from the one before.
    SimUserRegistry registry;
    // Tests whether a name is present, not whether it is empty, so cases with "" fail the write
    // and not the creation of the key.
    if (c.value) {
      registry.fail_set_value(c.key, *c.value, denied);
    } else {
      registry.fail_create_key(c.key, denied);
    }
    auto done = setup_navigation_pane(registry, kFolder, "C:\\vx.exe,0");
    ASSERT_FALSE(done.ok()) << c.message;
    // The error shows the message of the step alone; the cause given in denied does not appear in
    // it.
    EXPECT_EQ(done.error().display(), c.message);
    // Rows before the failure stay written; the last row never is.
    EXPECT_EQ(registry.value(kKey1, "").has_value(), i > 1) << c.message;
    // Holds for the last case too, where writing this very value is what fails.
    EXPECT_FALSE(registry.value(kKey12, kClsid).has_value()) << c.message;
  }
}

TEST(NavigationPane, RemovingNothingWarnsTwiceAndFinishes) {
  SimUserRegistry registry;
  LogCapture logs;
  remove_navigation_pane(registry);

  const auto not_found = "The system cannot find the file specified. (0x00000002)";
  // The first missing tree does not end the removal: the second is still tried, and the closing
  // message is logged after both warnings.
  EXPECT_TRUE(logs.has("WARN", log::kProviderNavPane,
                       std::string("could not remove CLSID key: ") + not_found))
      << logs.dump();
  EXPECT_TRUE(logs.has("WARN", log::kProviderNavPane,
                       std::string("could not remove Desktop NameSpace key: ") + not_found));
  EXPECT_TRUE(logs.has("INFO", log::kProviderNavPane, "navigation pane entries cleaned up"));
}

TEST(NavigationPane, RemovalDeletesBothTreesAndTheHiddenIconValue) {
  SimUserRegistry registry;
  ASSERT_TRUE(setup_navigation_pane(registry, kFolder, "C:\\vx.exe,0").ok());
  // Created after the setup, so the setup's own message is not in the count below.
  LogCapture logs;
  remove_navigation_pane(registry);

  EXPECT_FALSE(registry.has_key(kKey1));
  // The bag lies two levels below the CLSID key, so this shows that the whole tree goes and not
  // just its top.
  EXPECT_FALSE(registry.has_key(kBag));
  EXPECT_FALSE(registry.has_key(kKey11));
  // This key can hold the values of other desktop icons, so it must survive; just the value named
  // after our CLSID is removed.
  EXPECT_TRUE(registry.has_key(kKey12));
  EXPECT_FALSE(registry.value(kKey12, kClsid).has_value());
  // One line is the closing message alone; a warning would add a second.
  EXPECT_EQ(logs.lines().size(), 1u) << logs.dump();
}

}  // namespace
}  // namespace vx::cloud_provider
