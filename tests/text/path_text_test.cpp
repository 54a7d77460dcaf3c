#include "text/path_text.h"

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));

TEST(PathText, UnicodeNamesGoToTextAndBackUnchanged) {
  const std::string folder = "Caf\xC3\xA9";
  const std::string file = "\xE6\x96\x87 \xF0\x9F\x98\x80.txt";
  const fs::path path = path_from_utf8(folder) / path_from_utf8(file);
  // The standard library's own conversion agrees.
  const std::u8string standard = path.filename().u8string();
  EXPECT_EQ(std::string(standard.begin(), standard.end()), file);
  EXPECT_EQ(path_utf8(path), folder + kSeparator + file);
  EXPECT_EQ(path_utf8_lossy(path), folder + kSeparator + file);
}

// A name the OS allows that no UTF-8 text spells: exact text refuses it,
// lossy text marks the spot and never throws.
TEST(PathText, ANameWithNoUtf8FormIsRefusedExactlyAndReplacedLossily) {
#ifdef _WIN32
  const fs::path name(std::wstring{L'a', wchar_t(0xD800), L'b'});
#else
  const fs::path name(
      std::string("a\xFF"
                  "b"));
#endif
  EXPECT_EQ(path_utf8(name), std::nullopt);
  EXPECT_EQ(path_utf8_lossy(name), "a" + std::string(kReplacementUtf8) + "b");
  EXPECT_EQ(path_utf8_lossy(fs::path("folder") / name),
            "folder" + kSeparator + "a" + std::string(kReplacementUtf8) + "b");
}

}  // namespace
}  // namespace vx
