// Everything a request handler reaches: settings, clock and the stores.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blob_store.h"
#include "clock.h"
#include "device_codes.h"
#include "faults.h"
#include "file_catalog.h"
#include "outcome.h"
#include "sessions.h"
#include "sqlite_db.h"
#include "url_signer.h"
#include "users.h"

namespace vx::devserver {

struct InitialUser {
  std::string email;
  std::string name;
  std::optional<std::string> practice_name;
};

struct ServiceSettings {
  std::filesystem::path data_dir;
  TokenLifetimes tokens;
  DeviceGrantSettings device;
  std::int64_t url_ttl_secs = 600;
  // Bytes each account may hold; none: no limit. An upload that would pass
  // it is refused with 507.
  std::optional<std::int64_t> quota_bytes;
  bool auto_approve = false;
  std::vector<InitialUser> users;  // none: the demo user
};

inline constexpr const char* kDemoEmail = "demo@vellumox.test";
inline constexpr const char* kDemoName = "Demo User";
inline constexpr const char* kDesktopClientId = "vellumox-qorv-desktop";

class Service {
 public:
  // Opens the data dir (creating it), the database, blobs and signing key,
  // and creates the initial users.
  static Outcome<std::unique_ptr<Service>> open(const ServiceSettings& settings);

  // The account device codes are approved for with --auto-approve.
  std::optional<User> auto_approve_user();

  ServiceSettings settings;
  std::string origin;  // "http://127.0.0.1:PORT", known once the server is bound
  Clock clock;
  Database db;
  Users users;
  Sessions sessions;
  DeviceCodes device_codes;
  FileCatalog files;
  BlobStore blobs;
  UrlSigner signer;
  FaultTable faults;

 private:
  Service(const ServiceSettings& s, UrlSigner url_signer);
};

}  // namespace vx::devserver
