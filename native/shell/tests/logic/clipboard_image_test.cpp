/*
 * Pins two steps of pasting an image: choosing one target from the types a clipboard offers, and
 * framing the image's bytes with their type for the reply. The choice returns the name exactly as
 * offered, whereas the reply carries it in lower case and without parameters.
 */
#include "clipboard_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

TEST(ClipboardImageTarget, PrefersPngThenJpegWebpGifAndIgnoresOtherTypes) {
  struct Case {
    std::vector<std::string> targets;
    std::optional<std::string> chosen;
  };
  // The fixed preference decides, not the order of the offer: webp wins although gif is listed
  // first.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"UTF8_STRING", "text/plain", "text/html"}, std::nullopt},
      {{"image/bmp", "image/tiff", "image/x-icon", "image/svg+xml"}, std::nullopt},
      // A GTK image source offers every format it can write, PNG among them.
      {{"image/bmp", "image/jpeg", "image/png", "image/tiff"}, "image/png"},
      {{"text/html", "image/gif", "image/webp"}, "image/webp"},
      {{"image/gif"}, "image/gif"},
      {{"image/jpeg", "image/gif"}, "image/jpeg"},
      // Parameters and case as some sources write them; the offered name is read.
      {{"IMAGE/PNG"}, "IMAGE/PNG"},
      {{"image/png; charset=binary"}, "image/png; charset=binary"},
      {{"image/pngx", "ximage/png", "image/jpg"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clipboard_image_target(c.targets), c.chosen) << testing::PrintToString(c.targets);
  }
}

TEST(ClipboardImageReply, CarriesTheBytesAsTheyAreUpToTheLimitAndRefusesBeyond) {
  using namespace std::string_literals;
  // Every byte value, NULs included, goes through unchanged.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  vx::Result<std::string> png = clipboard_image_reply("IMAGE/PNG; x=1", all);
  ASSERT_TRUE(png.ok());
  // The frame is a NUL, the plain type, a NUL, then the data. The s suffix matters, as a bare
  // literal would end at its first NUL.
  EXPECT_EQ(*png, "\0image/png\0"s + all);
  EXPECT_EQ(*clipboard_image_reply("image/gif", ""), "\0image/gif\0"s);

  const std::string at_limit(10485760, 'a');
  vx::Result<std::string> kept = clipboard_image_reply("image/jpeg", at_limit);
  ASSERT_TRUE(kept.ok());
  // The 12 is one NUL, the ten characters of "image/jpeg" and another NUL; the frame does not
  // count towards the limit.
  EXPECT_EQ(kept->size(), 12 + at_limit.size());
  EXPECT_EQ(kept->substr(12), at_limit);

  // One byte past 10 * 1024 * 1024, the smallest size that must be refused.
  vx::Result<std::string> over = clipboard_image_reply("image/jpeg", std::string(10485761, 'a'));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().code, "validation");
  EXPECT_EQ(over.error().message, "File exceeds the 10 MiB limit");
}

}  // namespace
}  // namespace vexalune::shell
