#include "sync/temp_path_claims.h"

#include <string>
#include <utility>

namespace vx {
namespace {

constexpr std::string_view kTempSuffix = ".vellumox.tmp";

std::filesystem::path numbered(const std::filesystem::path& wanted, int n) {
  // The native text, so that a name with no UTF-8 form keeps its stem.
  auto stem = wanted.filename().native();
  stem.resize(stem.size() - kTempSuffix.size());
  std::filesystem::path numbered = wanted.parent_path() / stem;
  numbered += "." + std::to_string(n) + std::string(kTempSuffix);  // ASCII: one text on every OS
  return numbered;
}

}  // namespace

TempPathClaims::Claim::Claim(Claim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), path_(std::move(other.path_)) {}

TempPathClaims::Claim::~Claim() {
  if (owner_ != nullptr) {
    owner_->release(path_);
  }
}

TempPathClaims::Claim TempPathClaims::claim(const std::filesystem::path& wanted) {
  std::lock_guard lock(mutex_);
  std::filesystem::path candidate = wanted;
  for (int n = 1; held_.count(candidate) != 0; ++n) {
    candidate = numbered(wanted, n);
  }
  held_.insert(candidate);
  return Claim(this, candidate);
}

void TempPathClaims::release(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  held_.erase(path);
}

}  // namespace vx
