/*
 * Loads a DLL at run time and fills a table of function pointers from its exports, all or nothing.
 * One missing export makes the whole load fail, so whoever holds a table can call through every
 * slot filled here. The process-wide accessor runs this load on first use and hands out the same
 * result from then on.
 */
#include "platform/windows/cloud_filter_loader.h"

#include <windows.h>

#include <string>

#include "platform/windows/wide_text.h"

namespace vx::platform::windows {
namespace {

// Points `slot` at the export `name`; false iff the DLL lacks it.
template <class Function>
bool resolve(HMODULE module, const char* name, Function& slot) {
  const FARPROC found = GetProcAddress(module, name);
  if (found == nullptr) {
    return false;
  }
  // Through a generic function type: FARPROC's own signature is meaningless.
  slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  return true;
}

}  // namespace

Result<cf::CloudFilterTable, OsError> load_cloud_filter(std::wstring_view dll_name) {
  const std::wstring name(dll_name);
  const HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return err(last_os_error());
  }
  cf::CloudFilterTable table;
  const char* missing = nullptr;
  // Once a name is missing the later calls do nothing, so the error names the first one.
  auto take = [&](const char* function, auto& slot) {
    if (missing == nullptr && !resolve(module, function, slot)) {
      missing = function;
    }
  };
  take("CfRegisterSyncRoot", table.CfRegisterSyncRoot);
  take("CfUnregisterSyncRoot", table.CfUnregisterSyncRoot);
  take("CfConnectSyncRoot", table.CfConnectSyncRoot);
  take("CfDisconnectSyncRoot", table.CfDisconnectSyncRoot);
  take("CfExecute", table.CfExecute);
  take("CfReportProviderProgress", table.CfReportProviderProgress);
  take("CfOpenFileWithOplock", table.CfOpenFileWithOplock);
  take("CfConvertToPlaceholder", table.CfConvertToPlaceholder);
  take("CfCloseHandle", table.CfCloseHandle);
  take("CfGetSyncRootInfoByPath", table.CfGetSyncRootInfoByPath);
  take("CfGetPlatformInfo", table.CfGetPlatformInfo);
  if (missing != nullptr) {
    // The slots filled so far point into the module, but the table is dropped with it. On success
    // the module is never freed, as the returned pointers need it.
    FreeLibrary(module);
    return err(OsError{ERROR_PROC_NOT_FOUND,
                       error_text(ERROR_PROC_NOT_FOUND) + " " + missing + " in " + to_utf8(name)});
  }
  return table;
}

const Result<cf::CloudFilterTable, OsError>& system_cloud_filter() {
  // Initialised once even when several threads arrive together; a failure is kept as well and not
  // tried again.
  static const Result<cf::CloudFilterTable, OsError> loaded = load_cloud_filter(L"cldapi.dll");
  return loaded;
}

}  // namespace vx::platform::windows
