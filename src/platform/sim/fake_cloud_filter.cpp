/*
 * Each table function forwards through `current` to the one live fake, whose method takes
 * `mutex_`, notes the call, returns a planned failure if there is one, checks the arguments and
 * then changes the recorded state. The order the state demands is register, connect, fire,
 * disconnect, unregister. `fire` files a request in `in_flight_` under a fresh transfer key and
 * runs the registered callback on its own thread. The callback answers through `execute`, which
 * uses that key to find the file to write to or the folder to fill. `running_` and `changed_` let
 * `wait_idle`, `disconnect` and the destructor wait until those callbacks have returned.
 */
#include "platform/sim/fake_cloud_filter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/cloud_filter/cloud_filter_text.h"
#include "text/path_text.h"

namespace vx::platform::sim {
namespace {

using namespace cf;

// The table holds plain function pointers, which carry no object, so they find the fake through
// this global. The constructor sets it and the destructor clears it; the table must not be called
// outside that span.
FakeCloudFilter* current = nullptr;

// Transfer offsets must be multiples of this, and lengths too unless the range reaches the end of
// the file; see `check_transfer`.
constexpr std::int64_t kAlignment = 4096;

// Lossy: text that has no exact UTF-8 form is altered, so the result serves for records and names,
// while map keys come from `path_of`.
std::string utf8_of(const CfChar* text) {
  return path_utf8_lossy(path_from_platform(view_of(text)));
}

std::filesystem::path path_of(const CfChar* text) {
  return path_from_platform(view_of(text));
}

// Compares whole path components, not characters: /a/bc is not below /a/b, though the strings
// share a prefix. The root itself counts as below. Purely lexical, so the disk is not consulted
// and links are not resolved.
bool is_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto [root_end, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

// The parameter size the platform requires of each operation.
std::uint32_t required_param_size(CF_OPERATION_TYPE type) {
  switch (type) {
    case CF_OPERATION_TYPE_TRANSFER_DATA:
      return VX_CF_OPERATION_PARAM_SIZE(TransferData);
    case CF_OPERATION_TYPE_ACK_DATA:
      return VX_CF_OPERATION_PARAM_SIZE(AckData);
    case CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS:
      return VX_CF_OPERATION_PARAM_SIZE(TransferPlaceholders);
    case CF_OPERATION_TYPE_ACK_DEHYDRATE:
      return VX_CF_OPERATION_PARAM_SIZE(AckDehydrate);
    case CF_OPERATION_TYPE_ACK_DELETE:
      return VX_CF_OPERATION_PARAM_SIZE(AckDelete);
    case CF_OPERATION_TYPE_ACK_RENAME:
      return VX_CF_OPERATION_PARAM_SIZE(AckRename);
    default:
      // No operation that states a real size matches 0, and `execute` refuses such a type in its
      // own default case as well.
      return 0;
  }
}

// The table's entry points: each reaches the current fake.
CfHresult fake_register(const CfChar* path, const CF_SYNC_REGISTRATION* reg,
                        const CF_SYNC_POLICIES* policies, std::uint32_t flags) {
  return current->register_sync_root(path, reg, policies, flags);
}
CfHresult fake_unregister(const CfChar* path) {
  return current->unregister_sync_root(path);
}
CfHresult fake_connect(const CfChar* path, const CF_CALLBACK_REGISTRATION* callbacks,
                       const void* context, std::uint32_t flags, CF_CONNECTION_KEY* key) {
  return current->connect(path, callbacks, context, flags, key);
}
CfHresult fake_disconnect(CF_CONNECTION_KEY key) {
  return current->disconnect(key);
}
CfHresult fake_execute(const CF_OPERATION_INFO* info, CF_OPERATION_PARAMETERS* params) {
  return current->execute(info, params);
}
CfHresult fake_progress(CF_CONNECTION_KEY connection, CF_TRANSFER_KEY transfer, std::int64_t total,
                        std::int64_t completed) {
  return current->report_progress(connection, transfer, total, completed);
}
CfHresult fake_open(const CfChar* path, std::uint32_t flags, CfHandle* handle) {
  return current->open_with_oplock(path, flags, handle);
}
CfHresult fake_convert(CfHandle handle, const void* identity, std::uint32_t, std::uint32_t flags,
                       std::int64_t*, void*) {
  // Conversion with a file identity is turned down here, before the fake is reached, so such a
  // call does not appear in `calls()`.
  return identity != nullptr ? FakeCloudFilter::kInvalidArgument : current->convert(handle, flags);
}
void fake_close(CfHandle handle) {
  current->close(handle);
}
CfHresult fake_root_info(const CfChar* path, std::uint32_t info_class, void* buffer,
                         std::uint32_t length, std::uint32_t* returned) {
  return current->get_sync_root_info(path, info_class, buffer, length, returned);
}
// Answers fixed numbers without going through `current`, so it is not recorded and `fail` has no
// effect on it.
CfHresult fake_platform_info(CF_PLATFORM_INFO* info) {
  *info = {19045, 1, 0x600};
  return 0;
}

}  // namespace

FakeCloudFilter::FakeCloudFilter() {
  table_.CfRegisterSyncRoot = fake_register;
  table_.CfUnregisterSyncRoot = fake_unregister;
  table_.CfConnectSyncRoot = fake_connect;
  table_.CfDisconnectSyncRoot = fake_disconnect;
  table_.CfExecute = fake_execute;
  table_.CfReportProviderProgress = fake_progress;
  table_.CfOpenFileWithOplock = fake_open;
  table_.CfConvertToPlaceholder = fake_convert;
  table_.CfCloseHandle = fake_close;
  table_.CfGetSyncRootInfoByPath = fake_root_info;
  table_.CfGetPlatformInfo = fake_platform_info;
  // Done last, when the table is complete.
  current = this;
}

// Callbacks still running may call the table, so `current` stays set until every thread is joined.
// The joins happen without `mutex_`, because a finishing thread needs it. No other thread may call
// `fire` by now, as `threads_` is walked unlocked.
FakeCloudFilter::~FakeCloudFilter() {
  wait_idle();
  for (auto& thread : threads_) {
    thread.join();
  }
  current = nullptr;
}

void FakeCloudFilter::fail(const std::string& function, std::int32_t hresult) {
  std::lock_guard lock(mutex_);
  // A second call for the same function replaces the first code. The entry stays for the life of
  // the fake.
  failures_[function] = hresult;
}

// The caller must hold `mutex_`; taking it here again would deadlock, since it is not recursive.
// The call is recorded before the lookup, so calls that are made to fail show up in `calls()` too.
std::optional<std::int32_t> FakeCloudFilter::failure_of(const std::string& function) {
  calls_.push_back(function);
  auto found = failures_.find(function);
  if (found == failures_.end()) {
    return std::nullopt;
  }
  return found->second;
}

bool FakeCloudFilter::fire(CF_CALLBACK_TYPE type, FakeCallback callback) {
  std::lock_guard lock(mutex_);
  if (!connected_root_) {
    return false;
  }
  auto registration = std::find_if(callbacks_.begin(), callbacks_.end(),
                                   [&](const auto& entry) { return entry.Type == type; });
  // A type the client did not register at connection is not raised either, and the caller gets
  // false.
  if (registration == callbacks_.end()) {
    return false;
  }
  // One counter serves connections, transfers and file handles, so their numbers never coincide.
  // If connecting took 0x7000, the first callback gets 0x7001.
  const std::int64_t transfer_key = next_key_++;
  in_flight_[transfer_key] = {transfer_key, callback.path, callback.file_size};
  // Counted before the thread starts, so a `wait_idle` right after `fire` cannot miss a callback
  // that has not begun yet.
  ++running_;
  // The thread gets its own copies of the function, context and connection key, because a later
  // `connect` rewrites those members while this thread reads without the lock.
  threads_.emplace_back([this, type, function = registration->Callback, context = context_,
                         connection = connection_key_, transfer_key,
                         callback = std::move(callback)] {
    // These strings must outlive the callback, since `info` and `params` only point into them. The
    // path is split as the platform reports it: C:\sync\a.txt becomes volume C: and normalized
    // path \sync\a.txt.
    const CfString volume = path_to_platform(callback.path.root_name());
    const CfString normalized =
        path_to_platform(callback.path.root_directory() / callback.path.relative_path());
    // The rename target is given without its volume, like the normalized path.
    const CfString target =
        path_to_platform(callback.target.root_directory() / callback.target.relative_path());
    CF_CALLBACK_INFO info{};
    info.StructSize = sizeof(CF_CALLBACK_INFO);
    info.ConnectionKey.value = connection;
    info.CallbackContext = const_cast<void*>(context);
    info.VolumeDosName = volume.c_str();
    info.NormalizedPath = normalized.c_str();
    info.FileSize = callback.file_size;
    // An empty identity is passed as null with length 0, not as a pointer to an empty string.
    info.FileIdentity = callback.identity.empty() ? nullptr : callback.identity.data();
    info.FileIdentityLength = static_cast<std::uint32_t>(callback.identity.size());
    info.TransferKey.value = transfer_key;
    // Derived from the transfer key but different from it, so a client that mixes up the two is
    // noticed: transfer 0x7001 has request 0x107001.
    info.RequestKey.value = transfer_key + 0x100000;
    CF_CALLBACK_PARAMETERS params{};
    switch (type) {
      case CF_CALLBACK_TYPE_FETCH_DATA:
        // The size covers the member filled in for this type plus one 32-bit field; the cases
        // below follow the same pattern.
        params.ParamSize = sizeof(params.FetchData) + sizeof(std::uint32_t);
        params.FetchData.Flags = callback.flags;
        params.FetchData.RequiredFileOffset = callback.offset;
        params.FetchData.RequiredLength = callback.length;
        // The optional range equals the required one, so the client is not invited to send more
        // than was asked for.
        params.FetchData.OptionalFileOffset = callback.offset;
        params.FetchData.OptionalLength = callback.length;
        break;
      case CF_CALLBACK_TYPE_VALIDATE_DATA:
        params.ParamSize = sizeof(params.ValidateData) + sizeof(std::uint32_t);
        params.ValidateData.Flags = callback.flags;
        params.ValidateData.RequiredFileOffset = callback.offset;
        params.ValidateData.RequiredLength = callback.length;
        break;
      case CF_CALLBACK_TYPE_NOTIFY_DELETE:
        params.ParamSize = sizeof(params.Delete) + sizeof(std::uint32_t);
        params.Delete.Flags = callback.flags;
        break;
      case CF_CALLBACK_TYPE_NOTIFY_RENAME:
        params.ParamSize = sizeof(params.Rename) + sizeof(std::uint32_t);
        params.Rename.Flags = callback.flags;
        params.Rename.TargetPath = target.c_str();
        break;
      // Other types carry no parameters here, only a size; the rest stays zero from the
      // initialisation above.
      default:
        params.ParamSize = 2 * sizeof(std::uint32_t);
        break;
    }
    // Called without `mutex_`, because the callback answers through table functions that take it.
    function(&info, &params);
    std::lock_guard done(mutex_);
    // From here on the request is closed: an `execute` with this transfer key is refused, so a
    // client must answer before its callback returns.
    in_flight_.erase(transfer_key);
    --running_;
    // Wakes both `wait_idle` and a `disconnect` in progress, which wait for the same count.
    changed_.notify_all();
  });
  return true;
}

void FakeCloudFilter::wait_idle() {
  std::unique_lock lock(mutex_);
  // The wait releases `mutex_`, so callbacks can still answer and finish. Calling this from inside
  // a callback would never return, as that callback is itself counted.
  changed_.wait(lock, [&] { return running_ == 0; });
}

int FakeCloudFilter::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool FakeCloudFilter::connected() const {
  std::lock_guard lock(mutex_);
  return connected_root_.has_value();
}

// An empty path means that nothing is connected.
std::filesystem::path FakeCloudFilter::connected_root() const {
  std::lock_guard lock(mutex_);
  return connected_root_.value_or(std::filesystem::path());
}

// Keeps the flags of the latest connection, even after it was disconnected.
std::uint32_t FakeCloudFilter::connect_flags() const {
  std::lock_guard lock(mutex_);
  return connect_flags_;
}

std::vector<CF_CALLBACK_TYPE> FakeCloudFilter::registered_callbacks() const {
  std::lock_guard lock(mutex_);
  std::vector<CF_CALLBACK_TYPE> types;
  for (const auto& entry : callbacks_) {
    types.push_back(entry.Type);
  }
  return types;
}

// Matches the exact path given at registration; a folder below a root is not found here.
bool FakeCloudFilter::registered(const std::filesystem::path& root) const {
  std::lock_guard lock(mutex_);
  return roots_.contains(root);
}

std::optional<FakeRegistration> FakeCloudFilter::registration(
    const std::filesystem::path& root) const {
  std::lock_guard lock(mutex_);
  auto found = roots_.find(root);
  if (found == roots_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::vector<FakeOperation> FakeCloudFilter::operations() const {
  std::lock_guard lock(mutex_);
  return operations_;
}

std::vector<FakeProgress> FakeCloudFilter::progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

std::vector<std::string> FakeCloudFilter::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::set<std::filesystem::path> FakeCloudFilter::placeholders() const {
  std::lock_guard lock(mutex_);
  std::set<std::filesystem::path> paths;
  for (const auto& [path, size] : placeholders_) {
    paths.insert(path);
  }
  return paths;
}

bool FakeCloudFilter::hydrated(const std::filesystem::path& file) const {
  std::lock_guard lock(mutex_);
  return hydrated_.contains(file);
}

// Only the records change; the file on disk is not touched. `size` is the logical size, which may
// differ from the size on disk.
void FakeCloudFilter::add_placeholder(const std::filesystem::path& file, std::int64_t size,
                                      bool hydrated) {
  std::lock_guard lock(mutex_);
  placeholders_[file] = size;
  if (hydrated) {
    hydrated_.insert(file);
  }
}

std::int32_t FakeCloudFilter::register_sync_root(const CfChar* path,
                                                 const CF_SYNC_REGISTRATION* reg,
                                                 const CF_SYNC_POLICIES* policies,
                                                 std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfRegisterSyncRoot")) {
    return *failure;
  }
  // Both structures must state their exact size, and the provider name must be present and within
  // the length limit. This comes before `roots_` is touched, so a bad call leaves no half-filled
  // registration.
  if (reg == nullptr || policies == nullptr || reg->StructSize != sizeof(CF_SYNC_REGISTRATION) ||
      policies->StructSize != sizeof(CF_SYNC_POLICIES) || reg->ProviderName == nullptr ||
      view_of(reg->ProviderName).size() > CF_MAX_PROVIDER_NAME_LENGTH) {
    return kInvalidArgument;
  }
  if (roots_.contains(path_of(path))) {
    return kRefused;  // registered already; an update would need the flag
  }
  FakeRegistration& recorded = roots_[path_of(path)];
  recorded.provider_name = utf8_of(reg->ProviderName);
  recorded.provider_version = utf8_of(reg->ProviderVersion);
  if (reg->SyncRootIdentity != nullptr) {
    // Copied by length, not up to a terminator: the identity is raw bytes and may contain zeros.
    recorded.identity.assign(static_cast<const char*>(reg->SyncRootIdentity),
                             reg->SyncRootIdentityLength);
  }
  recorded.hydration = policies->Hydration.Primary;
  recorded.hydration_modifier = policies->Hydration.Modifier;
  recorded.population = policies->Population.Primary;
  recorded.population_modifier = policies->Population.Modifier;
  recorded.in_sync = policies->InSync;
  recorded.flags = flags;
  return 0;
}

std::int32_t FakeCloudFilter::unregister_sync_root(const CfChar* path) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfUnregisterSyncRoot")) {
    return *failure;
  }
  const auto root = path_of(path);
  // A root that is still connected cannot be unregistered; disconnect it first.
  if (!roots_.contains(root) || connected_root_ == root) {
    return kRefused;
  }
  // A placeholder without all its data is deleted; a hydrated one stays
  // as an ordinary file.
  for (auto it = placeholders_.begin(); it != placeholders_.end();) {
    if (!is_below(it->first, root)) {
      ++it;
      continue;
    }
    if (!hydrated_.contains(it->first)) {
      std::error_code ec;
      // The error is dropped on purpose of the overload: a file already gone or not removable does
      // not stop the loop, and its record goes away all the same.
      std::filesystem::remove(it->first, ec);
    }
    // Must precede the next line, which destroys the map entry that `it->first` refers to.
    hydrated_.erase(it->first);
    it = placeholders_.erase(it);
  }
  roots_.erase(root);
  return 0;
}

std::int32_t FakeCloudFilter::connect(const CfChar* path, const CF_CALLBACK_REGISTRATION* callbacks,
                                      const void* context, std::uint32_t flags,
                                      CF_CONNECTION_KEY* key) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfConnectSyncRoot")) {
    return *failure;
  }
  const auto root = path_of(path);
  // The root must be registered, and only one connection can exist at a time, whichever root it is
  // for.
  if (!roots_.contains(root) || connected_root_) {
    return kRefused;
  }
  callbacks_.clear();
  // The client's array ends with a CF_CALLBACK_TYPE_NONE entry. Without it the loop would run past
  // the array; the end marker itself is not stored.
  for (const auto* entry = callbacks; entry->Type != CF_CALLBACK_TYPE_NONE; ++entry) {
    callbacks_.push_back(*entry);
  }
  connected_root_ = root;
  context_ = context;
  connect_flags_ = flags;
  // Each connection gets a new key, so a key kept from an earlier connection is rejected.
  connection_key_ = next_key_++;
  key->value = connection_key_;
  return 0;
}

std::int32_t FakeCloudFilter::disconnect(CF_CONNECTION_KEY key) {
  std::unique_lock lock(mutex_);
  if (auto failure = failure_of("CfDisconnectSyncRoot")) {
    return *failure;
  }
  if (!connected_root_ || key.value != connection_key_) {
    return kInvalidArgument;
  }
  // Cleared before the wait, so `fire` raises nothing new and `running_` can only fall.
  // `connection_key_` is kept, so callbacks already running can still send their answers.
  // Disconnecting from inside a callback would wait for itself forever.
  connected_root_.reset();
  // As the platform promises: callbacks may run during the call, none after.
  changed_.wait(lock, [&] { return running_ == 0; });
  return 0;
}

std::int32_t FakeCloudFilter::check_transfer(const Raised& raised,
                                             const CF_OPERATION_PARAMETERS& params) {
  const auto& transfer = params.TransferData;
  if (transfer.Flags != 0 || transfer.Offset < 0 || transfer.Length < 0) {
    return kInvalidArgument;
  }
  // Only the end of the file excuses an unaligned length. With a file of 10000 bytes, offset 8192
  // and length 1808 pass because they reach 10000; offset 4096 and length 1000 end at 5096 and are
  // refused.
  const bool reaches_end = transfer.Offset + transfer.Length >= raised.file_size;
  if (transfer.Offset % kAlignment != 0 || (transfer.Length % kAlignment != 0 && !reaches_end)) {
    return kInvalidArgument;
  }
  // A transfer that reports failure needs no buffer, but its range has already been checked like
  // any other.
  if (transfer.CompletionStatus == 0 && transfer.Buffer == nullptr && transfer.Length > 0) {
    return kInvalidArgument;
  }
  return 0;
}

void FakeCloudFilter::apply_transfer(const Raised& raised, const FakeOperation& op) {
  // Opening for both reading and writing keeps the existing contents and does not create a missing
  // file; for a missing file nothing is written and no hydration is recorded.
  std::fstream file(raised.path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) {
    return;
  }
  file.seekp(op.offset);
  file.write(op.data.data(), static_cast<std::streamsize>(op.data.size()));
  // Decided by this transfer's end alone: once a range reaches the file size, the file counts as
  // hydrated and survives `unregister_sync_root`.
  if (op.offset + op.length >= raised.file_size) {
    hydrated_.insert(raised.path);
  }
}

void FakeCloudFilter::apply_placeholders(const Raised& raised, const FakeOperation& op) {
  for (std::size_t i = 0; i < op.names.size(); ++i) {
    // For this operation the request's path is the folder being filled. Going through u8string
    // makes the name read as UTF-8 on every platform, not in the local code page.
    const auto file =
        raised.path / std::filesystem::path(std::u8string(op.names[i].begin(), op.names[i].end()));
    // Leaves an empty file on disk; the size the client announced lives only in `placeholders_`.
    std::ofstream(file, std::ios::binary).flush();
    placeholders_[file] = op.sizes[i];
  }
}

std::int32_t FakeCloudFilter::execute(const CF_OPERATION_INFO* info,
                                      CF_OPERATION_PARAMETERS* params) {
  std::lock_guard lock(mutex_);
  auto failure = failure_of("CfExecute");
  FakeOperation op;
  op.type = info->Type;
  op.connection_key = info->ConnectionKey.value;
  op.transfer_key = info->TransferKey.value;
  op.request_key = info->RequestKey.value;
  // An unknown transfer key gets its refusal below, which keeps the cases from using `raised`.
  auto raised = in_flight_.find(op.transfer_key);
  if (failure) {
    op.result = *failure;
  } else if (info->StructSize != sizeof(CF_OPERATION_INFO) ||
             params->ParamSize != required_param_size(info->Type) ||
             op.connection_key != connection_key_) {
    op.result = kInvalidArgument;
  } else if (raised == in_flight_.end()) {
    op.result = kRefused;  // no such request pending
  }
  // Runs for refused calls too, so that `operations()` shows what the client sent along with the
  // answer it got.
  switch (info->Type) {
    case CF_OPERATION_TYPE_TRANSFER_DATA: {
      const auto& transfer = params->TransferData;
      op.status = static_cast<std::uint32_t>(transfer.CompletionStatus);
      op.offset = transfer.Offset;
      op.length = transfer.Length;
      if (op.result == 0) {
        op.result = check_transfer(raised->second, *params);
      }
      // Data is copied, and written to disk, only for an accepted transfer with a success status;
      // a reported failure leaves `data` empty.
      if (op.result == 0 && transfer.CompletionStatus == 0) {
        op.data.assign(static_cast<const char*>(transfer.Buffer),
                       static_cast<std::size_t>(transfer.Length));
        apply_transfer(raised->second, op);
      }
      break;
    }
    case CF_OPERATION_TYPE_TRANSFER_PLACEHOLDERS: {
      auto& transfer = params->TransferPlaceholders;
      op.status = static_cast<std::uint32_t>(transfer.CompletionStatus);
      op.flags = transfer.Flags;
      op.total_count = transfer.PlaceholderTotalCount;
      for (std::uint32_t i = 0; i < transfer.PlaceholderCount; ++i) {
        auto& entry = transfer.PlaceholderArray[i];
        op.names.push_back(utf8_of(entry.RelativeFileName));
        op.identities.emplace_back(static_cast<const char*>(entry.FileIdentity),
                                   entry.FileIdentityLength);
        op.sizes.push_back(entry.FsMetadata.FileSize);
        op.entry_flags.push_back(entry.Flags);
        // The client's own array is updated, so each entry carries the answer of the whole call;
        // entries are not judged one by one.
        entry.Result = op.result;
      }
      if (op.result == 0 && transfer.CompletionStatus == 0) {
        apply_placeholders(raised->second, op);
        // Written only when the placeholders were made; otherwise the client's value stays as it
        // was.
        transfer.EntriesProcessed = transfer.PlaceholderCount;
      }
      break;
    }
    // The acknowledgements below are only recorded. Agreeing to a delete or rename changes nothing
    // on disk or in the placeholder records.
    case CF_OPERATION_TYPE_ACK_DATA:
      op.status = static_cast<std::uint32_t>(params->AckData.CompletionStatus);
      op.offset = params->AckData.Offset;
      op.length = params->AckData.Length;
      break;
    case CF_OPERATION_TYPE_ACK_DEHYDRATE:
      op.status = static_cast<std::uint32_t>(params->AckDehydrate.CompletionStatus);
      break;
    case CF_OPERATION_TYPE_ACK_DELETE:
      op.status = static_cast<std::uint32_t>(params->AckDelete.CompletionStatus);
      break;
    case CF_OPERATION_TYPE_ACK_RENAME:
      op.status = static_cast<std::uint32_t>(params->AckRename.CompletionStatus);
      break;
    default:
      op.result = kInvalidArgument;
      break;
  }
  operations_.push_back(op);
  return op.result;
}

std::int32_t FakeCloudFilter::report_progress(CF_CONNECTION_KEY connection,
                                              CF_TRANSFER_KEY transfer, std::int64_t total,
                                              std::int64_t completed) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfReportProviderProgress")) {
    return *failure;
  }
  // Progress counts only for a callback that has not returned yet. The numbers themselves are
  // stored unchecked.
  if (connection.value != connection_key_ || !in_flight_.contains(transfer.value)) {
    return kInvalidArgument;
  }
  progress_.push_back({transfer.value, total, completed});
  return 0;
}

// Affects later opens only; a handle already given out keeps working.
void FakeCloudFilter::lock_file(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  locked_.insert(file);
}

int FakeCloudFilter::open_handles() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(handles_.size());
}

std::int32_t FakeCloudFilter::open_with_oplock(const CfChar* path, std::uint32_t flags,
                                               CfHandle* handle) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfOpenFileWithOplock")) {
    return *failure;
  }
  const auto file = path_of(path);
  std::error_code ec;
  // The flags must be write access and nothing else. A missing file and a locked one get the same
  // answer.
  if (flags != CF_OPEN_FILE_FLAG_WRITE_ACCESS || !std::filesystem::exists(file, ec) ||
      locked_.contains(file)) {
    return kRefused;
  }
  // The handle is just a number and no file is really opened. As the counter starts at 0x7000, a
  // handle is never null.
  const auto id = static_cast<std::intptr_t>(next_key_++);
  handles_[id] = file;
  *handle = reinterpret_cast<CfHandle>(id);
  return 0;
}

std::int32_t FakeCloudFilter::convert(CfHandle handle, std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfConvertToPlaceholder")) {
    return *failure;
  }
  auto found = handles_.find(reinterpret_cast<std::intptr_t>(handle));
  // The handle must still be open, and marking in sync must be the only flag.
  if (found == handles_.end() || flags != CF_CONVERT_FLAG_MARK_IN_SYNC) {
    return kInvalidArgument;
  }
  if (placeholders_.contains(found->second)) {
    return kRefused;  // already a placeholder
  }
  // Conversion keeps the contents: the placeholder holds all its data.
  std::error_code ec;
  // A directory, or anything else that is not a regular file, is recorded with size 0.
  const auto size = std::filesystem::is_regular_file(found->second, ec)
                        ? static_cast<std::int64_t>(std::filesystem::file_size(found->second, ec))
                        : 0;
  placeholders_[found->second] = size;
  // Because of this mark, unregistering the root leaves the converted file on disk.
  hydrated_.insert(found->second);
  return 0;
}

void FakeCloudFilter::close(CfHandle handle) {
  std::lock_guard lock(mutex_);
  // Recorded directly rather than through `failure_of`, so closing cannot be made to fail. An
  // unknown handle is ignored.
  calls_.push_back("CfCloseHandle");
  handles_.erase(reinterpret_cast<std::intptr_t>(handle));
}

std::int32_t FakeCloudFilter::get_sync_root_info(const CfChar* path, std::uint32_t info_class,
                                                 void* buffer, std::uint32_t length,
                                                 std::uint32_t* returned) {
  std::lock_guard lock(mutex_);
  if (auto failure = failure_of("CfGetSyncRootInfoByPath")) {
    return *failure;
  }
  const auto file = path_of(path);
  // The path may be a root or anything beneath one, and the root need only be registered, not
  // connected.
  const bool under_root = std::any_of(roots_.begin(), roots_.end(),
                                      [&](const auto& root) { return is_below(file, root.first); });
  if (!under_root) {
    return kRefused;
  }
  if (info_class != CF_SYNC_ROOT_INFO_BASIC || length < sizeof(CF_SYNC_ROOT_BASIC_INFO)) {
    return kInvalidArgument;
  }
  // The id is the same for every root, and no other field of the buffer is written.
  static_cast<CF_SYNC_ROOT_BASIC_INFO*>(buffer)->SyncRootFileId = 1;
  if (returned != nullptr) {
    *returned = sizeof(CF_SYNC_ROOT_BASIC_INFO);
  }
  return 0;
}

}  // namespace vx::platform::sim
