// "Readable by the user only" on Windows: a protected DACL that grants the
// current user full control and nothing to anyone else, inherited by every
// file and folder below.
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/private_files.h"
#include "platform/user_sid.h"
#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

// A security descriptor built from SDDL, freed when it goes.
class PrivateDescriptor {
 public:
  PrivateDescriptor() {
    auto sid = make_process_user_sid_source()->current_user_sid();
    if (!sid) {
      error_ = ERROR_INVALID_SID;
      return;
    }
    // P keeps the parent's inheritable entries out, OICI hands the single entry on to files and
    // subfolders, and FA is full file access.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + windows::to_wide(*sid) + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
      error_ = GetLastError();
    }
  }
  // LocalFree matches how the conversion allocates, and it accepts the null left by a failed
  // constructor.
  ~PrivateDescriptor() { LocalFree(descriptor_); }
  PrivateDescriptor(const PrivateDescriptor&) = delete;
  PrivateDescriptor& operator=(const PrivateDescriptor&) = delete;

  // Check this before using attributes() or dacl(): after a failure the descriptor is null, and
  // creating something with a null descriptor gives it default permissions instead of private
  // ones.
  DWORD error() const { return error_; }
  // The result points into this object, so the object must outlive the call that uses it.
  SECURITY_ATTRIBUTES attributes() const {
    return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
  }
  PACL dacl() const {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    GetSecurityDescriptorDacl(descriptor_, &present, &acl, &defaulted);
    return acl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

// Climbs from the folder to the nearest existing ancestor, then creates the missing levels from
// the top down. If C:\a exists, C:\a\b\c collects c, then b, and creates b before c. Folders that
// already exist keep their permissions.
Result<void, std::error_code> create_private_folders(const std::filesystem::path& folder) {
  const PrivateDescriptor descriptor;
  if (descriptor.error() != ERROR_SUCCESS) {
    return err(windows::file_error(descriptor.error()));
  }
  std::vector<std::filesystem::path> missing;
  std::error_code ignored;
  for (auto at = std::filesystem::absolute(folder, ignored); !at.empty(); at = at.parent_path()) {
    if (std::filesystem::exists(at, ignored)) {
      break;
    }
    missing.push_back(at);
    // A drive root is its own parent, so without this check a missing drive would keep the loop
    // going for ever.
    if (at == at.parent_path()) {
      break;
    }
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    auto attributes = descriptor.attributes();
    // Another process may create the same folder between the check and this call, which counts as
    // done.
    if (!CreateDirectoryW(windows::long_path(*it).c_str(), &attributes) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return err(windows::file_error(GetLastError()));
    }
  }
  // Catches a file standing at the path: it ends the climb at once with nothing to create, yet it
  // is no folder.
  if (!std::filesystem::is_directory(folder, ignored)) {
    return err(std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

// Creates an empty file that has the private permissions from its first moment. CREATE_NEW never
// opens an existing file, so one already there counts as success and keeps its content and
// permissions.
Result<void, std::error_code> create_private_file(const std::filesystem::path& file) {
  const PrivateDescriptor descriptor;
  if (descriptor.error() != ERROR_SUCCESS) {
    return err(windows::file_error(descriptor.error()));
  }
  auto attributes = descriptor.attributes();
  windows::Handle handle(CreateFileW(windows::long_path(file).c_str(), GENERIC_WRITE, 0,
                                     &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid() && GetLastError() != ERROR_FILE_EXISTS) {
    return err(windows::file_error(GetLastError()));
  }
  return {};
}

// Replaces the permissions of an existing file or folder; a missing path is success, as there is
// nothing to protect.
Result<void, std::error_code> make_private(const std::filesystem::path& path) {
  const PrivateDescriptor descriptor;
  if (descriptor.error() != ERROR_SUCCESS) {
    return err(windows::file_error(descriptor.error()));
  }
  const DWORD attributes = GetFileAttributesW(windows::long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return {};
    }
    return err(windows::file_error(code));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return {};  // a link is neither followed nor changed
  }
  // The system carries the inheritable entry down to everything below.
  std::wstring name = windows::long_path(path);
  // The PROTECTED flag cuts off inheritance from the parent. Owner and group are passed as null
  // and stay as they are.
  const DWORD code = SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, descriptor.dacl(), nullptr);
  if (code != ERROR_SUCCESS) {
    return err(windows::file_error(code));
  }
  return {};
}

}  // namespace vx::platform
