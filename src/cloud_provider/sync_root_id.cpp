/*
 * Builds the sync root identifier from the provider name and the user's SID, joined by separators.
 */
#include "cloud_provider/sync_root_id.h"

#include <cstdio>
#include <cstdlib>

namespace vx::cloud_provider {
namespace {

// Unlike assert, this check stays active in every build and ends the process.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "sync root identifier: %s\n", what);
    std::abort();
  }
}

}  // namespace

std::string make_sync_root_id(std::string_view provider, std::string_view sid) {
  // The separator must not occur inside a part, or the identifier would split in the wrong places.
  // A SID of S-1-5-18 gives Vellumox!S-1-5-18!.
  require(provider.find('!') == std::string_view::npos, "provider name contains '!'");
  require(provider.size() <= 255, "provider name longer than 255 characters");
  require(sid.find('!') == std::string_view::npos, "SID contains '!'");
  std::string id(provider);
  id += '!';
  id += sid;
  id += '!';
  return id;
}

Result<std::string, ProviderError> current_sync_root_id(platform::UserSidSource& sid_source) {
  auto sid = sid_source.current_user_sid();
  if (!sid) {
    return err(ProviderError("failed to get current user SID", sid.error()));
  }
  return make_sync_root_id(kProviderName, *sid);
}

}  // namespace vx::cloud_provider
