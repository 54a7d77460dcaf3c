// Finds the Cloud Filter functions in the system's cldapi.dll at run time.
// Nothing imports the DLL statically: a program that did would not start
// where it is missing (older Windows, Wine), and there the provider must
// take the absent facilities instead.
#pragma once

#include <string_view>

#include "error/result.h"
#include "platform/cloud_filter/cloud_filter_table.h"
#include "platform/os_error.h"

namespace vx::platform::windows {

// Every function of the table from `dll_name`, loaded from the system
// folder only. Fails with the loader's error when the DLL is missing, and
// with ERROR_PROC_NOT_FOUND naming the first function it lacks. A loaded
// DLL stays loaded for the life of the process.
Result<cf::CloudFilterTable, OsError> load_cloud_filter(std::wstring_view dll_name);

// load_cloud_filter("cldapi.dll"), tried once per process.
const Result<cf::CloudFilterTable, OsError>& system_cloud_filter();

}  // namespace vx::platform::windows
