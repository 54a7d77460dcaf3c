// Our own declarations of the parts of the Windows Cloud Filter API
// (cldapi.dll) the provider uses, written from Microsoft's public reference
// pages: names, member order, member types and numeric values. MinGW ships
// no header for it and the program must start where the DLL is missing, so
// the functions are resolved at run time into CloudFilterTable.
//
// The declarations compile on every OS (the translation layers are tested
// on Linux too), so they use fixed-width types instead of the Win32 ones:
// DWORD/ULONG -> uint32_t, LARGE_INTEGER/USN -> int64_t (same size and
// alignment on x86-64), HRESULT/NTSTATUS -> int32_t, HANDLE -> void*.
//
// Facts the reference leaves open, and what we do about them:
// - Structure sizes and packing: not given as numbers; we use the
//   compiler's natural x86-64 alignment and pin every offset below with
//   static_asserts. The platform reports the size of the callback
//   information it fills (StructSize); the connection compares it with ours
//   before it trusts a callback.
// - The key typedefs (connection, transfer, request): opaque values passed by
//   value and embedded in structures, width not stated. We take 8 bytes; a
//   different width moves every later member of CF_CALLBACK_INFO and so
//   shows in its StructSize, which the connection checks.
// - The calling convention and the callback prototype: on x86-64 Windows
//   there is one calling convention, and a structure wider than 8 bytes
//   passed by value travels as a pointer to a copy, so "two arguments, the
//   info and the parameters" is two pointers whichever way the header
//   spells them.
// - The callback table's terminator: the one documented sentinel type,
//   CF_CALLBACK_TYPE_NONE, with no function.
// - Enumerations: declared as C enums (4 bytes) on the pages; here each is a
//   32-bit unsigned word with named constants, so flags combine with |.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::platform::cf {

static_assert(sizeof(void*) == 8, "the layouts below are the x86-64 ones");

// The platform's UTF-16 code unit: wchar_t on Windows, char16_t elsewhere.
#ifdef _WIN32
using CfChar = wchar_t;
#else
using CfChar = char16_t;
#endif
static_assert(sizeof(CfChar) == 2);

using CfHresult = std::int32_t;
using CfNtStatus = std::int32_t;
using CfHandle = void*;

// An opaque key: connection, transfer or request.
struct CfKey {
  std::int64_t value = 0;
};
static_assert(sizeof(CfKey) == 8 && alignof(CfKey) == 8);
using CF_CONNECTION_KEY = CfKey;
using CF_TRANSFER_KEY = CfKey;
using CF_REQUEST_KEY = CfKey;

// Length meaning "to the end of the file".
inline constexpr std::int64_t CF_EOF = -1;
inline constexpr std::size_t CF_MAX_PROVIDER_NAME_LENGTH = 255;
inline constexpr std::size_t CF_MAX_PROVIDER_VERSION_LENGTH = 255;
inline constexpr std::size_t CF_PLACEHOLDER_MAX_FILE_IDENTITY_LENGTH = 4096;

// CF_CALLBACK_TYPE
using CF_CALLBACK_TYPE = std::uint32_t;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_FETCH_DATA = 0;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_VALIDATE_DATA = 1;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_CANCEL_FETCH_DATA = 2;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_FETCH_PLACEHOLDERS = 3;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_CANCEL_FETCH_PLACEHOLDERS = 4;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_FILE_OPEN_COMPLETION = 5;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_FILE_CLOSE_COMPLETION = 6;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE = 7;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_DEHYDRATE_COMPLETION = 8;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_DELETE = 9;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_DELETE_COMPLETION = 10;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_RENAME = 11;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NOTIFY_RENAME_COMPLETION = 12;
inline constexpr CF_CALLBACK_TYPE CF_CALLBACK_TYPE_NONE = 0xffffffff;

// CF_OPERATION_TYPE
using CF_OPERATION_TYPE = std::uint32_t;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_TRANSFER_DATA = 0;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_RETRIEVE_DATA = 1;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_ACK_DATA = 2;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_RESTART_HYDRATION = 3;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS = 4;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_ACK_DEHYDRATE = 5;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_ACK_DELETE = 6;
inline constexpr CF_OPERATION_TYPE CF_OPERATION_TYPE_ACK_RENAME = 7;

// Callback flag words.
inline constexpr std::uint32_t CF_CALLBACK_FETCH_DATA_FLAG_RECOVERY = 0x1;
inline constexpr std::uint32_t CF_CALLBACK_FETCH_DATA_FLAG_EXPLICIT_HYDRATION = 0x2;
inline constexpr std::uint32_t CF_CALLBACK_DELETE_FLAG_IS_DIRECTORY = 0x1;
inline constexpr std::uint32_t CF_CALLBACK_DELETE_FLAG_IS_UNDELETE = 0x2;
inline constexpr std::uint32_t CF_CALLBACK_RENAME_FLAG_IS_DIRECTORY = 0x1;
inline constexpr std::uint32_t CF_CALLBACK_RENAME_FLAG_SOURCE_IN_SCOPE = 0x2;
inline constexpr std::uint32_t CF_CALLBACK_RENAME_FLAG_TARGET_IN_SCOPE = 0x4;
inline constexpr std::uint32_t CF_CALLBACK_CANCEL_FLAG_IO_TIMEOUT = 0x1;
inline constexpr std::uint32_t CF_CALLBACK_CANCEL_FLAG_IO_ABORTED = 0x2;

// Operation and call flag words.
inline constexpr std::uint32_t CF_OPERATION_TRANSFER_PLACEHOLDERS_FLAG_STOP_ON_ERROR = 0x1;
inline constexpr std::uint32_t
    CF_OPERATION_TRANSFER_PLACEHOLDERS_FLAG_DISABLE_ON_DEMAND_POPULATION = 0x2;
inline constexpr std::uint32_t CF_PLACEHOLDER_CREATE_FLAG_DISABLE_ON_DEMAND_POPULATION = 0x1;
inline constexpr std::uint32_t CF_PLACEHOLDER_CREATE_FLAG_MARK_IN_SYNC = 0x2;
inline constexpr std::uint32_t CF_PLACEHOLDER_CREATE_FLAG_SUPERSEDE = 0x4;
inline constexpr std::uint32_t CF_CONNECT_FLAG_NONE = 0;
inline constexpr std::uint32_t CF_CONNECT_FLAG_REQUIRE_PROCESS_INFO = 0x2;
inline constexpr std::uint32_t CF_CONNECT_FLAG_REQUIRE_FULL_FILE_PATH = 0x4;
inline constexpr std::uint32_t CF_REGISTER_FLAG_NONE = 0;
inline constexpr std::uint32_t CF_REGISTER_FLAG_UPDATE = 0x1;
inline constexpr std::uint32_t CF_CONVERT_FLAG_MARK_IN_SYNC = 0x1;
inline constexpr std::uint32_t CF_OPEN_FILE_FLAG_EXCLUSIVE = 0x1;
inline constexpr std::uint32_t CF_OPEN_FILE_FLAG_WRITE_ACCESS = 0x2;

// Policies.
inline constexpr std::uint16_t CF_HYDRATION_POLICY_PARTIAL = 0;
inline constexpr std::uint16_t CF_HYDRATION_POLICY_PROGRESSIVE = 1;
inline constexpr std::uint16_t CF_HYDRATION_POLICY_FULL = 2;
inline constexpr std::uint16_t CF_HYDRATION_POLICY_ALWAYS_FULL = 3;
inline constexpr std::uint16_t CF_HYDRATION_POLICY_MODIFIER_NONE = 0;
inline constexpr std::uint16_t CF_HYDRATION_POLICY_MODIFIER_ALLOW_FULL_RESTART_HYDRATION = 0x8;
// Differs from the shell's StorageProviderPopulationPolicy (Full = 1).
inline constexpr std::uint16_t CF_POPULATION_POLICY_PARTIAL = 0;
inline constexpr std::uint16_t CF_POPULATION_POLICY_FULL = 2;
inline constexpr std::uint16_t CF_POPULATION_POLICY_ALWAYS_FULL = 3;
inline constexpr std::uint32_t CF_INSYNC_POLICY_NONE = 0;
inline constexpr std::uint32_t CF_HARDLINK_POLICY_NONE = 0;
inline constexpr std::uint32_t CF_PLACEHOLDER_MANAGEMENT_POLICY_DEFAULT = 0;

inline constexpr std::uint32_t CF_SYNC_ROOT_INFO_BASIC = 0;

struct CF_PROCESS_INFO;
struct CORRELATION_VECTOR;
struct CF_SYNC_STATUS;

struct CF_CALLBACK_INFO {
  std::uint32_t StructSize;
  CF_CONNECTION_KEY ConnectionKey;
  void* CallbackContext;
  const CfChar* VolumeGuidName;
  const CfChar* VolumeDosName;
  std::uint32_t VolumeSerialNumber;
  std::int64_t SyncRootFileId;
  const void* SyncRootIdentity;
  std::uint32_t SyncRootIdentityLength;
  std::int64_t FileId;
  std::int64_t FileSize;
  const void* FileIdentity;
  std::uint32_t FileIdentityLength;
  const CfChar* NormalizedPath;
  CF_TRANSFER_KEY TransferKey;
  std::uint8_t PriorityHint;
  CORRELATION_VECTOR* CorrelationVector;
  CF_PROCESS_INFO* ProcessInfo;
  CF_REQUEST_KEY RequestKey;
};
static_assert(offsetof(CF_CALLBACK_INFO, ConnectionKey) == 8);
static_assert(offsetof(CF_CALLBACK_INFO, CallbackContext) == 16);
static_assert(offsetof(CF_CALLBACK_INFO, VolumeGuidName) == 24);
static_assert(offsetof(CF_CALLBACK_INFO, VolumeDosName) == 32);
static_assert(offsetof(CF_CALLBACK_INFO, VolumeSerialNumber) == 40);
static_assert(offsetof(CF_CALLBACK_INFO, SyncRootFileId) == 48);
static_assert(offsetof(CF_CALLBACK_INFO, SyncRootIdentity) == 56);
static_assert(offsetof(CF_CALLBACK_INFO, SyncRootIdentityLength) == 64);
static_assert(offsetof(CF_CALLBACK_INFO, FileId) == 72);
static_assert(offsetof(CF_CALLBACK_INFO, FileSize) == 80);
static_assert(offsetof(CF_CALLBACK_INFO, FileIdentity) == 88);
static_assert(offsetof(CF_CALLBACK_INFO, FileIdentityLength) == 96);
static_assert(offsetof(CF_CALLBACK_INFO, NormalizedPath) == 104);
static_assert(offsetof(CF_CALLBACK_INFO, TransferKey) == 112);
static_assert(offsetof(CF_CALLBACK_INFO, PriorityHint) == 120);
static_assert(offsetof(CF_CALLBACK_INFO, CorrelationVector) == 128);
static_assert(offsetof(CF_CALLBACK_INFO, ProcessInfo) == 136);
static_assert(offsetof(CF_CALLBACK_INFO, RequestKey) == 144);
static_assert(sizeof(CF_CALLBACK_INFO) == 152);

// The parameters of each kind of callback, one member of the union below
// each. Named here rather than inside the union: an anonymous union may
// only hold data members.
struct CfCancelParameters {
  std::uint32_t Flags;
  struct {
    std::int64_t FileOffset;
    std::int64_t Length;
  } FetchData;
};
struct CfFetchDataParameters {
  std::uint32_t Flags;
  std::int64_t RequiredFileOffset;
  std::int64_t RequiredLength;
  std::int64_t OptionalFileOffset;
  std::int64_t OptionalLength;
  std::int64_t LastDehydrationTime;
  std::uint32_t LastDehydrationReason;
};
struct CfValidateDataParameters {
  std::uint32_t Flags;
  std::int64_t RequiredFileOffset;
  std::int64_t RequiredLength;
};
struct CfFetchPlaceholdersParameters {
  std::uint32_t Flags;
  const CfChar* Pattern;
};
struct CfFlagsParameters {
  std::uint32_t Flags;
};
struct CfDehydrateParameters {
  std::uint32_t Flags;
  std::uint32_t Reason;
};
struct CfRenameParameters {
  std::uint32_t Flags;
  const CfChar* TargetPath;  // from the volume root
};
struct CfRenameCompletionParameters {
  std::uint32_t Flags;
  const CfChar* SourcePath;  // from the volume root
};

struct CF_CALLBACK_PARAMETERS {
  std::uint32_t ParamSize;
  union {
    CfCancelParameters Cancel;
    CfFetchDataParameters FetchData;
    CfValidateDataParameters ValidateData;
    CfFetchPlaceholdersParameters FetchPlaceholders;
    CfFlagsParameters OpenCompletion;
    CfFlagsParameters CloseCompletion;
    CfDehydrateParameters Dehydrate;
    CfDehydrateParameters DehydrateCompletion;
    CfFlagsParameters Delete;
    CfFlagsParameters DeleteCompletion;
    CfRenameParameters Rename;
    CfRenameCompletionParameters RenameCompletion;
  };
};
static_assert(offsetof(CF_CALLBACK_PARAMETERS, Cancel) == 8);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, Cancel.FetchData.FileOffset) == 16);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, Cancel.FetchData.Length) == 24);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchData.RequiredFileOffset) == 16);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchData.RequiredLength) == 24);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchData.OptionalFileOffset) == 32);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchData.OptionalLength) == 40);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchData.LastDehydrationTime) == 48);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchData.LastDehydrationReason) == 56);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, ValidateData.RequiredLength) == 24);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, FetchPlaceholders.Pattern) == 16);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, Dehydrate.Reason) == 12);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, Delete.Flags) == 8);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, Rename.TargetPath) == 16);
static_assert(offsetof(CF_CALLBACK_PARAMETERS, RenameCompletion.SourcePath) == 16);
static_assert(sizeof(CF_CALLBACK_PARAMETERS) == 64);

using CF_CALLBACK = void (*)(const CF_CALLBACK_INFO* info, const CF_CALLBACK_PARAMETERS* params);

struct CF_CALLBACK_REGISTRATION {
  CF_CALLBACK_TYPE Type;
  CF_CALLBACK Callback;
};
static_assert(offsetof(CF_CALLBACK_REGISTRATION, Callback) == 8);
static_assert(sizeof(CF_CALLBACK_REGISTRATION) == 16);
inline constexpr CF_CALLBACK_REGISTRATION CF_CALLBACK_REGISTRATION_END{CF_CALLBACK_TYPE_NONE,
                                                                       nullptr};

struct CF_OPERATION_INFO {
  std::uint32_t StructSize;
  CF_OPERATION_TYPE Type;
  CF_CONNECTION_KEY ConnectionKey;
  CF_TRANSFER_KEY TransferKey;
  const CORRELATION_VECTOR* CorrelationVector;
  const CF_SYNC_STATUS* SyncStatus;
  CF_REQUEST_KEY RequestKey;
};
static_assert(offsetof(CF_OPERATION_INFO, Type) == 4);
static_assert(offsetof(CF_OPERATION_INFO, ConnectionKey) == 8);
static_assert(offsetof(CF_OPERATION_INFO, TransferKey) == 16);
static_assert(offsetof(CF_OPERATION_INFO, CorrelationVector) == 24);
static_assert(offsetof(CF_OPERATION_INFO, SyncStatus) == 32);
static_assert(offsetof(CF_OPERATION_INFO, RequestKey) == 40);
static_assert(sizeof(CF_OPERATION_INFO) == 48);

// FILE_BASIC_INFO (winbase.h); times in 100 ns units since 1601-01-01 UTC.
struct CfFileBasicInfo {
  std::int64_t CreationTime;
  std::int64_t LastAccessTime;
  std::int64_t LastWriteTime;
  std::int64_t ChangeTime;
  std::uint32_t FileAttributes;
};
static_assert(offsetof(CfFileBasicInfo, FileAttributes) == 32);
static_assert(sizeof(CfFileBasicInfo) == 40);

struct CF_FS_METADATA {
  CfFileBasicInfo BasicInfo;
  std::int64_t FileSize;
};
static_assert(offsetof(CF_FS_METADATA, FileSize) == 40);
static_assert(sizeof(CF_FS_METADATA) == 48);

struct CF_PLACEHOLDER_CREATE_INFO {
  const CfChar* RelativeFileName;  // one name, not a path
  CF_FS_METADATA FsMetadata;
  const void* FileIdentity;
  std::uint32_t FileIdentityLength;
  std::uint32_t Flags;
  CfHresult Result;  // out, per entry
  std::int64_t CreateUsn;
};
static_assert(offsetof(CF_PLACEHOLDER_CREATE_INFO, FsMetadata) == 8);
static_assert(offsetof(CF_PLACEHOLDER_CREATE_INFO, FileIdentity) == 56);
static_assert(offsetof(CF_PLACEHOLDER_CREATE_INFO, FileIdentityLength) == 64);
static_assert(offsetof(CF_PLACEHOLDER_CREATE_INFO, Flags) == 68);
static_assert(offsetof(CF_PLACEHOLDER_CREATE_INFO, Result) == 72);
static_assert(offsetof(CF_PLACEHOLDER_CREATE_INFO, CreateUsn) == 80);
static_assert(sizeof(CF_PLACEHOLDER_CREATE_INFO) == 88);

// The parameters of each kind of operation, one member of the union below
// each (named here for the same reason as the callbacks' above).
struct CfTransferDataParameters {
  std::uint32_t Flags;
  CfNtStatus CompletionStatus;
  const void* Buffer;
  std::int64_t Offset;
  std::int64_t Length;
};
struct CfRetrieveDataParameters {
  std::uint32_t Flags;
  void* Buffer;
  std::int64_t Offset;
  std::int64_t Length;
  std::int64_t ReturnedLength;
};
struct CfAckDataParameters {
  std::uint32_t Flags;
  CfNtStatus CompletionStatus;
  std::int64_t Offset;
  std::int64_t Length;
};
struct CfRestartHydrationParameters {
  std::uint32_t Flags;
  const CF_FS_METADATA* FsMetadata;
  const void* FileIdentity;
  std::uint32_t FileIdentityLength;
};
struct CfTransferPlaceholdersParameters {
  std::uint32_t Flags;
  CfNtStatus CompletionStatus;
  std::int64_t PlaceholderTotalCount;
  CF_PLACEHOLDER_CREATE_INFO* PlaceholderArray;
  std::uint32_t PlaceholderCount;
  std::uint32_t EntriesProcessed;
};
struct CfAckDehydrateParameters {
  std::uint32_t Flags;
  CfNtStatus CompletionStatus;
  const void* FileIdentity;
  std::uint32_t FileIdentityLength;
};
struct CfAckParameters {
  std::uint32_t Flags;
  CfNtStatus CompletionStatus;
};

struct CF_OPERATION_PARAMETERS {
  std::uint32_t ParamSize;
  union {
    CfTransferDataParameters TransferData;
    CfRetrieveDataParameters RetrieveData;
    CfAckDataParameters AckData;
    CfRestartHydrationParameters RestartHydration;
    CfTransferPlaceholdersParameters TransferPlaceholders;
    CfAckDehydrateParameters AckDehydrate;
    CfAckParameters AckRename;
    CfAckParameters AckDelete;
  };
};
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferData.CompletionStatus) == 12);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferData.Buffer) == 16);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferData.Offset) == 24);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferData.Length) == 32);
static_assert(offsetof(CF_OPERATION_PARAMETERS, RetrieveData.ReturnedLength) == 40);
static_assert(offsetof(CF_OPERATION_PARAMETERS, AckData.Offset) == 16);
static_assert(offsetof(CF_OPERATION_PARAMETERS, AckData.Length) == 24);
static_assert(offsetof(CF_OPERATION_PARAMETERS, RestartHydration.FileIdentityLength) == 32);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferPlaceholders.PlaceholderTotalCount) == 16);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferPlaceholders.PlaceholderArray) == 24);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferPlaceholders.PlaceholderCount) == 32);
static_assert(offsetof(CF_OPERATION_PARAMETERS, TransferPlaceholders.EntriesProcessed) == 36);
static_assert(offsetof(CF_OPERATION_PARAMETERS, AckDehydrate.FileIdentity) == 16);
static_assert(offsetof(CF_OPERATION_PARAMETERS, AckDehydrate.FileIdentityLength) == 24);
static_assert(offsetof(CF_OPERATION_PARAMETERS, AckRename.CompletionStatus) == 12);
static_assert(offsetof(CF_OPERATION_PARAMETERS, AckDelete.CompletionStatus) == 12);
static_assert(sizeof(CF_OPERATION_PARAMETERS) == 48);

// ParamSize of an operation: the offset of its member plus the member's size.
#define VX_CF_OPERATION_PARAM_SIZE(member)                               \
  static_cast<std::uint32_t>(offsetof(CF_OPERATION_PARAMETERS, member) + \
                             sizeof(CF_OPERATION_PARAMETERS::member))

struct CfGuid {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(CfGuid) == 16 && alignof(CfGuid) == 4);

struct CF_SYNC_REGISTRATION {
  std::uint32_t StructSize;
  const CfChar* ProviderName;
  const CfChar* ProviderVersion;
  const void* SyncRootIdentity;
  std::uint32_t SyncRootIdentityLength;
  const void* FileIdentity;
  std::uint32_t FileIdentityLength;
  CfGuid ProviderId;
};
static_assert(offsetof(CF_SYNC_REGISTRATION, ProviderName) == 8);
static_assert(offsetof(CF_SYNC_REGISTRATION, ProviderVersion) == 16);
static_assert(offsetof(CF_SYNC_REGISTRATION, SyncRootIdentity) == 24);
static_assert(offsetof(CF_SYNC_REGISTRATION, SyncRootIdentityLength) == 32);
static_assert(offsetof(CF_SYNC_REGISTRATION, FileIdentity) == 40);
static_assert(offsetof(CF_SYNC_REGISTRATION, FileIdentityLength) == 48);
static_assert(offsetof(CF_SYNC_REGISTRATION, ProviderId) == 52);
static_assert(sizeof(CF_SYNC_REGISTRATION) == 72);

// The *_USHORT member types are named, not defined, by the reference; their
// names say 16 bits. The registration check reads a registration back to
// confirm this before the provider relies on it.
struct CF_HYDRATION_POLICY {
  std::uint16_t Primary;
  std::uint16_t Modifier;
};
struct CF_POPULATION_POLICY {
  std::uint16_t Primary;
  std::uint16_t Modifier;
};
static_assert(sizeof(CF_HYDRATION_POLICY) == 4 && sizeof(CF_POPULATION_POLICY) == 4);

struct CF_SYNC_POLICIES {
  std::uint32_t StructSize;
  CF_HYDRATION_POLICY Hydration;
  CF_POPULATION_POLICY Population;
  std::uint32_t InSync;
  std::uint32_t HardLink;
  std::uint32_t PlaceholderManagement;
};
static_assert(offsetof(CF_SYNC_POLICIES, Hydration) == 4);
static_assert(offsetof(CF_SYNC_POLICIES, Population) == 8);
static_assert(offsetof(CF_SYNC_POLICIES, InSync) == 12);
static_assert(offsetof(CF_SYNC_POLICIES, HardLink) == 16);
static_assert(offsetof(CF_SYNC_POLICIES, PlaceholderManagement) == 20);
static_assert(sizeof(CF_SYNC_POLICIES) == 24);

struct CF_PLATFORM_INFO {
  std::uint32_t BuildNumber;
  std::uint32_t RevisionNumber;
  std::uint32_t IntegrationNumber;
};
static_assert(sizeof(CF_PLATFORM_INFO) == 12);

struct CF_SYNC_ROOT_BASIC_INFO {
  std::int64_t SyncRootFileId;
};
static_assert(sizeof(CF_SYNC_ROOT_BASIC_INFO) == 8);

}  // namespace vx::platform::cf
