/*
 * Carries out sync-root registration and placeholder conversion by passing requests on to the
 * functions of the table. Callers name a sync root by id, so the manager looks up its folder in
 * the shared path record before it asks the platform; registering adds to that record and
 * unregistering removes from it. Converting a file takes two steps: the converter opens it, and
 * the object it returns holds the handle, converts the file and closes it on destruction. A
 * negative HRESULT becomes an OsError.
 */
#include "platform/cloud_filter/cloud_filter_sync_roots.h"

#include <bit>
#include <system_error>

#include "platform/cloud_filter/cloud_filter_text.h"

namespace vx::platform::cf {
namespace {

// HRESULT_FROM_WIN32(ERROR_DIRECTORY).
constexpr std::uint32_t kHresultNotADirectory = 0x8007010B;
// The shell's StorageProviderPopulationPolicy values.
constexpr std::uint32_t kShellPopulationFull = 1;
constexpr std::uint32_t kShellPopulationAlwaysFull = 2;

// The cast keeps the bits of the signed HRESULT, so -2147024629 becomes 0x8007010B, the unsigned
// form that describe and the OsError code use.
OsError failure(const ErrorText& describe, const char* function, CfHresult hr) {
  const auto code = std::bit_cast<std::uint32_t>(hr);
  return {code, std::string(function) + ": " + describe(code)};
}

OsError not_found() {
  return {kHresultNotFound, "Element not found."};
}

// 1 gives FULL and 2 gives ALWAYS_FULL; any other number, 0 included, falls back to PARTIAL
// instead of failing the registration.
std::uint16_t population_policy(std::uint32_t shell_value) {
  switch (shell_value) {
    case kShellPopulationFull:
      return CF_POPULATION_POLICY_FULL;
    case kShellPopulationAlwaysFull:
      return CF_POPULATION_POLICY_ALWAYS_FULL;
    default:
      return CF_POPULATION_POLICY_PARTIAL;
  }
}

class TableSyncRoots final : public SyncRootManager {
 public:
  TableSyncRoots(const CloudFilterTable& table, ErrorText describe,
                 std::shared_ptr<SyncRootPaths> paths)
      : table_(table), describe_(std::move(describe)), paths_(std::move(paths)) {}

  // The query succeeding is itself the answer and the returned version is not looked at. A
  // platform that refuses it yields an error, never false.
  Result<bool, OsError> is_supported() override {
    CF_PLATFORM_INFO info{};
    const CfHresult hr = table_.CfGetPlatformInfo(&info);
    if (hr < 0) {
      return err(failure(describe_, "CfGetPlatformInfo", hr));
    }
    return true;
  }

  Result<void, OsError> get_sync_root_information(const std::string& id) override {
    const auto path = paths_->find(id);
    // An id with no recorded folder is answered here, without asking the platform.
    if (!path) {
      return err(not_found());
    }
    // The platform's "not under a sync root" code is not ours to know, so
    // any refusal reads as "not registered"; a registration attempt then
    // reports the real trouble.
    const CfString text = path_to_platform(*path);
    CF_SYNC_ROOT_BASIC_INFO info{};
    std::uint32_t returned = 0;
    // Only the result code matters: the call serves as a probe, and the information it fills in is
    // dropped.
    const CfHresult hr = table_.CfGetSyncRootInfoByPath(text.c_str(), CF_SYNC_ROOT_INFO_BASIC,
                                                        &info, sizeof info, &returned);
    if (hr < 0) {
      return err(not_found());
    }
    return {};
  }

  Result<void, OsError> open_storage_folder(const std::filesystem::path& path) override {
    // With an error_code the check does not throw. A path that is missing or cannot be examined
    // also reads as false and gets the same "not a directory" error.
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
      return err(OsError{kHresultNotADirectory, describe_(kHresultNotADirectory)});
    }
    return {};
  }

  Result<void, OsError> register_sync_root(const SyncRootRegistration& registration) override {
    // Recorded first: a registration nobody can find again could never be
    // removed by the clean-up.
    if (auto remembered = paths_->remember(registration.id, registration.path); !remembered) {
      // Nothing has reached the platform yet, so there is nothing to undo.
      return remembered;
    }
    // These strings stay in named locals because the structures below hold bare pointers into
    // them, which must remain valid until CfRegisterSyncRoot returns.
    const CfString path = path_to_platform(registration.path);
    const CfString name = utf16_from_utf8(registration.display_name);
    const CfString version = utf16_from_utf8(registration.version);
    CF_SYNC_REGISTRATION info{};
    info.StructSize = sizeof info;
    info.ProviderName = name.c_str();
    info.ProviderVersion = version.c_str();
    // The identity is the bytes of the id without a terminator: "abc" is passed with length 3.
    info.SyncRootIdentity = registration.id.data();
    info.SyncRootIdentityLength = static_cast<std::uint32_t>(registration.id.size());
    CF_SYNC_POLICIES policies{};
    policies.StructSize = sizeof policies;
    // The hydration numbers are only narrowed to 16 bits, not translated like the population
    // policy below, so the caller must supply values the Cloud Filter understands.
    policies.Hydration.Primary = static_cast<std::uint16_t>(registration.hydration_policy);
    policies.Hydration.Modifier =
        static_cast<std::uint16_t>(registration.hydration_policy_modifier);
    policies.Population.Primary = population_policy(registration.population_policy);
    policies.InSync = CF_INSYNC_POLICY_NONE;
    policies.HardLink = CF_HARDLINK_POLICY_NONE;
    policies.PlaceholderManagement = CF_PLACEHOLDER_MANAGEMENT_POLICY_DEFAULT;
    const CfHresult hr =
        table_.CfRegisterSyncRoot(path.c_str(), &info, &policies, CF_REGISTER_FLAG_NONE);
    if (hr < 0) {
      // Takes back the record made above, so that later lookups do not find a folder for a
      // registration the platform refused.
      paths_->forget(registration.id);
      return err(failure(describe_, "CfRegisterSyncRoot", hr));
    }
    return {};
  }

  Result<void, OsError> unregister_sync_root(const std::string& id) override {
    const auto path = paths_->find(id);
    if (!path) {
      return err(not_found());
    }
    const CfString text = path_to_platform(*path);
    const CfHresult hr = table_.CfUnregisterSyncRoot(text.c_str());
    // On failure the record is kept, so the same id can still be found and unregistered by a later
    // call.
    if (hr < 0) {
      return err(failure(describe_, "CfUnregisterSyncRoot", hr));
    }
    paths_->forget(id);
    return {};
  }

 private:
  const CloudFilterTable& table_;
  ErrorText describe_;
  std::shared_ptr<SyncRootPaths> paths_;
};

// Owns the handle it is given and closes it exactly once, in the destructor; a copy would close it
// a second time, hence the deleted copy operations.
class TableOplockedFile final : public OplockedFile {
 public:
  TableOplockedFile(const CloudFilterTable& table, ErrorText describe, CfHandle handle)
      : table_(table), describe_(std::move(describe)), handle_(handle) {}
  ~TableOplockedFile() override { table_.CfCloseHandle(handle_); }
  TableOplockedFile(const TableOplockedFile&) = delete;
  TableOplockedFile& operator=(const TableOplockedFile&) = delete;

  Result<void, OsError> convert_to_placeholder() override {
    // The null pointer and 0 mean no file identity. Without an overlapped structure the call
    // completes before it returns, so hr is the final outcome.
    const CfHresult hr = table_.CfConvertToPlaceholder(
        handle_, nullptr, 0, CF_CONVERT_FLAG_MARK_IN_SYNC, nullptr, nullptr);
    if (hr < 0) {
      return err(failure(describe_, "CfConvertToPlaceholder", hr));
    }
    return {};
  }

 private:
  const CloudFilterTable& table_;
  ErrorText describe_;
  CfHandle handle_;
};

class TableConverter final : public PlaceholderConverter {
 public:
  TableConverter(const CloudFilterTable& table, ErrorText describe)
      : table_(table), describe_(std::move(describe)) {}

  Result<std::unique_ptr<OplockedFile>, OsError> open_with_oplock(
      const std::filesystem::path& path) override {
    const CfString text = path_to_platform(path);
    CfHandle handle = nullptr;
    const CfHresult hr =
        table_.CfOpenFileWithOplock(text.c_str(), CF_OPEN_FILE_FLAG_WRITE_ACCESS, &handle);
    // No owner for a handle exists yet at this point, so a failed open leaves nothing to close.
    if (hr < 0) {
      return err(failure(describe_, "CfOpenFileWithOplock", hr));
    }
    // From here the returned object owns the handle. It gets its own copy of describe_, because
    // the converter may open further files.
    return std::unique_ptr<OplockedFile>(
        std::make_unique<TableOplockedFile>(table_, describe_, handle));
  }

 private:
  const CloudFilterTable& table_;
  ErrorText describe_;
};

}  // namespace

// The manager shares ownership of paths but keeps only a reference to table.
std::shared_ptr<SyncRootManager> make_cloud_filter_sync_roots(
    const CloudFilterTable& table, ErrorText describe, std::shared_ptr<SyncRootPaths> paths) {
  return std::make_shared<TableSyncRoots>(table, std::move(describe), std::move(paths));
}

std::shared_ptr<PlaceholderConverter> make_cloud_filter_converter(const CloudFilterTable& table,
                                                                  ErrorText describe) {
  return std::make_shared<TableConverter>(table, std::move(describe));
}

}  // namespace vx::platform::cf
