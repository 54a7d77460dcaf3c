// Keeps concurrent downloads off each other's temporary files: report.pdf
// and report.docx both download through report.vellumox.tmp.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace vx {

class TempPathClaims {
 public:
  // Releases its path when destroyed. Move-only.
  class Claim {
   public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

    const std::filesystem::path& path() const { return path_; }

   private:
    friend class TempPathClaims;
    Claim(TempPathClaims* owner, std::filesystem::path path)
        : owner_(owner), path_(std::move(path)) {}
    TempPathClaims* owner_;
    std::filesystem::path path_;
  };

  // `wanted` if no live claim holds it, otherwise the first free one of
  // "<stem>.1.vellumox.tmp", "<stem>.2.vellumox.tmp", ... in the same folder
  // (every one of them is an ignored name).
  // REQUIRES: wanted's file name ends with ".vellumox.tmp"; the claims object
  // outlives every Claim.
  Claim claim(const std::filesystem::path& wanted);

 private:
  void release(const std::filesystem::path& path);

  std::mutex mutex_;
  std::set<std::filesystem::path> held_;
};

}  // namespace vx
