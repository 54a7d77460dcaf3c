/*
 * Finds the SID of the account the process runs as and returns it as UTF-8 text, such as S-1-5-18.
 * It reads the user record from the process token, then converts the SID inside it.
 */
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <vector>

#include "platform/user_sid.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

class TokenUserSidSource final : public UserSidSource {
 public:
  Result<std::string, OsError> current_user_sid() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return err(windows::last_os_error());
    }
    DWORD size = 0;
    // This call only asks for the needed size and is expected to fail; the second one reads the
    // data.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size == 0 ? 1 : size);
    const bool read = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    // Saved before CloseHandle, which may overwrite the thread's last error.
    const OsError read_error = read ? OsError{} : windows::last_os_error();
    CloseHandle(token);
    if (!read) {
      return err(read_error);
    }
    wchar_t* text = nullptr;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) {
      return err(windows::last_os_error());
    }
    std::string sid = windows::to_utf8(text);
    LocalFree(text);
    return sid;
  }
};

}  // namespace

std::shared_ptr<UserSidSource> make_process_user_sid_source() {
  return std::make_shared<TokenUserSidSource>();
}

}  // namespace vx::platform
