// The tray's pure parts: the tooltip cut and the embedded icon.
#include <gtest/gtest.h>

#include "tray/icon_image.h"
#include "tray/tooltip_text.h"

namespace vx::tray {
namespace {

// Checks the tooltip cut against a table of texts, then the icon decoder against the embedded PNG
// and against bytes it must refuse. The cut is measured in UTF-16 units while the texts are UTF-8,
// so byte length doesn't decide where it falls. The icon tests read decoded pixels directly.
TEST(TooltipCut, KeepsAtMost127Utf16UnitsAndNeverSplitsACharacter) {
  const std::string a126(126, 'a');
  const std::string a127(127, 'a');
  // Needs two units: after 126 letters only one is left, so it is dropped whole; after 125 it ends
  // exactly at 127.
  const std::string emoji = "\xF0\x9F\x93\x81";  // U+1F4C1, a surrogate pair
  const std::string dash = "\u2014";             // one unit, three bytes
  const struct {
    std::string name, text, expected;
  } cases[] = {
      {"short", "VELLUMOX \u2014 Ada", "VELLUMOX \u2014 Ada"},
      {"exactly the limit", a127, a127},
      {"one over", a127 + "b", a127},
      {"three-byte characters count once", std::string() + a126 + dash + "x", a126 + dash},
      {"a pair that would straddle the limit is left out", a126 + emoji, a126},
      {"a pair that fits", std::string(125, 'a') + emoji + "z", std::string(125, 'a') + emoji},
      {"invalid bytes count once each", a126 + "\xFF\xFE", a126 + "\xFF"},
      {"a truncated sequence at the end", "ab\xE2\x80", "ab\xE2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_tooltip(c.text), c.expected) << c.name;
  }
}

TEST(TrayIcon, TheEmbeddedIconIsA512SquareWithTransparentCorners) {
  const auto image = decode_png(embedded_icon_png());
  ASSERT_TRUE(image.ok()) << image.error();
  ASSERT_EQ(image->width, 512u);
  ASSERT_EQ(image->height, 512u);
  // Stops the test before alpha() could index past a short buffer.
  ASSERT_EQ(image->rgba.size(), 512u * 512u * 4u);
  // Rows of four-byte pixels, alpha last: (256, 256) reads byte (256 * 512 + 256) * 4 + 3 =
  // 525315.
  auto alpha = [&](std::size_t x, std::size_t y) { return image->rgba[(y * 512 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(511, 511), 0);
  EXPECT_EQ(alpha(256, 256), 255);
}

TEST(TrayIcon, BytesThatAreNoPngAreRefused) {
  // Starts like the PNG signature but departs from it at the fifth byte.
  const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  const auto image = decode_png(junk);
  ASSERT_FALSE(image.ok());
  EXPECT_TRUE(image.error().starts_with("cannot read the icon image: ")) << image.error();
  EXPECT_FALSE(decode_png({}).ok());
}

}  // namespace
}  // namespace vx::tray
