/*
 * Compares file checksums with fixed SHA-256 digests and checks that hashing the same bytes in
 * pieces gives the same result. Each case goes through a temporary file and then through a
 * ChecksumStream. A second test fixes the errors for a missing file and for a folder.
 */
#include "crypto/checksum.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace vx {
namespace {

std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the caller hashes it.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 251 does not divide 65536, so successive buffers differ: the second starts with 65536 % 251
    // = 25, not 0. A repeated or swapped buffer would change the digest.
    bytes[i] = static_cast<char>(i % 251);
  }
  return bytes;
}

TEST(ComputeChecksum, MatchesKnownDigestsAcrossBufferBoundaries) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* digest;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"one full buffer", std::string(65536, 'a'),
       "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
      {"three buffers and a bit", patterned(3 * 65536 + 17),
       "4bb7439bc39bc2d0e3d6a915d7c81e38250a9c5bb320a94a19a95bba0d5fe40a"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  testing::TempFolder dir;
  for (const auto& c : cases) {
    auto checksum = compute_checksum(write_file(dir.path() / c.name, c.bytes));
    ASSERT_TRUE(checksum.ok()) << c.name << ": " << checksum.error().display();
    EXPECT_EQ(*checksum, c.digest) << c.name;

    // The same bytes handed over in uneven pieces, as a download brings them.
    ChecksumStream streamed;
    // Pieces grow as 1, 4, 13, 40 and so on, and substr cuts the last one to what is left. For the
    // empty case the loop never runs, so finish must work without any update.
    for (std::size_t at = 0, piece = 1; at < c.bytes.size(); at += piece, piece = piece * 3 + 1) {
      streamed.update(std::string_view(c.bytes).substr(at, piece));
    }
    EXPECT_EQ(streamed.finish(), c.digest) << c.name;
  }
}

TEST(ComputeChecksum, UnreadablePathsAreIoErrorsNamingThePath) {
  testing::TempFolder dir;
  const auto missing = dir.path() / "missing.txt";
  auto result = compute_checksum(missing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), SyncError::Kind::Io);
  EXPECT_EQ(result.error().display(),
            "IO error on " + missing.string() + ": No such file or directory");

  // The path exists here, so the error must come from its being a folder. The path and the
  // system's reason are kept apart, in text and source.
  auto folder = compute_checksum(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind(), SyncError::Kind::Io);
  EXPECT_EQ(folder.error().text(), dir.path().string());
  EXPECT_EQ(folder.error().source(), "Is a directory");
}

}  // namespace
}  // namespace vx
