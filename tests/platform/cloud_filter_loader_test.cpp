// The run-time loader of cldapi.dll against the system's own folder. Under
// Wine there is no cldapi.dll, which is the case the fallback exists for.
#include "platform/windows/cloud_filter_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace vx::platform::windows {
namespace {

bool system_has_cldapi() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return length > 0 && std::filesystem::exists(std::filesystem::path(folder) / L"cldapi.dll");
}

TEST(CloudFilterLoader, FindsEveryFunctionOrReportsTheMissingDll) {
  const auto& loaded = system_cloud_filter();
  if (system_has_cldapi()) {
    ASSERT_TRUE(loaded.ok()) << loaded.error().display();
    EXPECT_NE(loaded->CfConnectSyncRoot, nullptr);
    EXPECT_NE(loaded->CfGetPlatformInfo, nullptr);
  } else {
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().code, static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
  }
  // Asked once per process: the same answer again.
  EXPECT_EQ(&system_cloud_filter(), &loaded);
}

TEST(CloudFilterLoader, ADllWithoutTheFunctionsIsNotTaken) {
  // A system DLL that exists everywhere and exports none of them.
  auto loaded = load_cloud_filter(L"version.dll");

  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().code, static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(loaded.error().message.find("CfRegisterSyncRoot in version.dll"), std::string::npos)
      << loaded.error().message;
}

}  // namespace
}  // namespace vx::platform::windows
