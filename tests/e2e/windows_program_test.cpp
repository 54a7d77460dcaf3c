// What Explorer reads from vellumox-sync.exe without running it: the icon,
// the version information and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vx {
namespace {

// VX_CLIENT_EXE with the separators Windows expects.
std::wstring exe_path() {
  // VX_CLIENT_EXE must be a wide string literal, since it initialises a std::wstring directly.
  std::wstring path = VX_CLIENT_EXE;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Lets unique_ptr own the module handle, so a failed ASSERT that returns early still frees it;
// unique_ptr doesn't call it for a null handle.
struct ModuleFree {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};

TEST(WindowsProgram, CarriesItsIconVersionAndManifest) {
  // Mapped as data, the program's resources can be read but none of its code runs.
  const std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree> exe(LoadLibraryExW(
      exe_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_NE(exe, nullptr) << GetLastError();

  // Type 24 is RT_MANIFEST; ID 1 is the one Windows uses for the manifest of an executable.
  EXPECT_NE(FindResourceW(exe.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr)
      << "no manifest";

  const auto icon = static_cast<HICON>(
      LoadImageW(exe.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr) << "no icon: " << GetLastError();
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  ASSERT_NE(GetObjectW(info.hbmColor, sizeof colour, &colour), 0);
  EXPECT_EQ(colour.bmWidth, 32);
  EXPECT_EQ(colour.bmHeight, 32);
  // GetIconInfo makes new bitmaps for the caller, so both are deleted here, apart from the icon
  // itself.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);

  DWORD ignored = 0;
  // A size of 0 means that there is no version information to read.
  const DWORD size = GetFileVersionInfoSizeW(exe_path().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> version(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe_path().c_str(), 0, size, version.data()));
  // VerQueryValueW points this into the version buffer, which must therefore outlive each use of
  // it.
  wchar_t* product = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), L"Vellumox Sync");
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), VX_PRODUCT_VERSION);
}

}  // namespace
}  // namespace vx
