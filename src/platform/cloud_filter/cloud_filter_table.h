// The Cloud Filter functions the provider calls, as one table of pointers:
// filled from cldapi.dll at run time on Windows, or by a fake in tests. On
// x86-64 there is a single calling convention, so these pointer types match
// the system's functions without a WINAPI annotation.
#pragma once

#include <cstdint>

#include "platform/cloud_filter/cloud_filter_api.h"

namespace vx::platform::cf {

struct CloudFilterTable {
  CfHresult (*CfRegisterSyncRoot)(const CfChar* sync_root_path,
                                  const CF_SYNC_REGISTRATION* registration,
                                  const CF_SYNC_POLICIES* policies,
                                  std::uint32_t register_flags) = nullptr;
  CfHresult (*CfUnregisterSyncRoot)(const CfChar* sync_root_path) = nullptr;
  CfHresult (*CfConnectSyncRoot)(const CfChar* sync_root_path,
                                 const CF_CALLBACK_REGISTRATION* callback_table,
                                 const void* callback_context, std::uint32_t connect_flags,
                                 CF_CONNECTION_KEY* connection_key) = nullptr;
  CfHresult (*CfDisconnectSyncRoot)(CF_CONNECTION_KEY connection_key) = nullptr;
  CfHresult (*CfExecute)(const CF_OPERATION_INFO* op_info,
                         CF_OPERATION_PARAMETERS* op_params) = nullptr;
  CfHresult (*CfReportProviderProgress)(CF_CONNECTION_KEY connection_key,
                                        CF_TRANSFER_KEY transfer_key, std::int64_t total,
                                        std::int64_t completed) = nullptr;
  CfHresult (*CfOpenFileWithOplock)(const CfChar* file_path, std::uint32_t flags,
                                    CfHandle* protected_handle) = nullptr;
  CfHresult (*CfConvertToPlaceholder)(CfHandle file_handle, const void* file_identity,
                                      std::uint32_t file_identity_length,
                                      std::uint32_t convert_flags, std::int64_t* convert_usn,
                                      void* overlapped) = nullptr;
  void (*CfCloseHandle)(CfHandle file_handle) = nullptr;
  CfHresult (*CfGetSyncRootInfoByPath)(const CfChar* file_path, std::uint32_t info_class,
                                       void* info_buffer, std::uint32_t info_buffer_length,
                                       std::uint32_t* returned_length) = nullptr;
  CfHresult (*CfGetPlatformInfo)(CF_PLATFORM_INFO* platform_version) = nullptr;
};

}  // namespace vx::platform::cf
