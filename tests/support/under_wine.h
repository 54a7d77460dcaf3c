// Whether this Windows program runs under Wine, whose differences from
// Windows some tests must leave out (saying which, where they do).
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx::testing {

inline bool under_wine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace vx::testing
