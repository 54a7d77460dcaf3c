// Windows: whether a file's access list lets in nobody but the user this
// process runs as (and the system itself), asked of the system directly
// (Linux tests read modes).
#pragma once

#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <filesystem>
#include <vector>

namespace vx::testing {

// The SID of the user this process runs as.
inline std::vector<unsigned char> own_sid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

// True iff every entry of the access list of `path`, its own or inherited,
// grants this process's user or LocalSystem, and nobody else. (Wine shows
// LocalSystem beside the owner on every file.)
inline bool users_only(const std::filesystem::path& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, &dacl, nullptr, &descriptor);
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_SUCCESS)) << path;
  if (code != ERROR_SUCCESS) {
    return false;
  }
  auto user = own_sid();
  unsigned char system[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system;
  CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size);
  // No list at all lets everyone in.
  bool only = dacl != nullptr && dacl->AceCount > 0;
  for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    only =
        GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE;
    if (only) {
      void* sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      only = EqualSid(sid, user.data()) || EqualSid(sid, system);
    }
  }
  LocalFree(descriptor);
  return only;
}

}  // namespace vx::testing

#endif
