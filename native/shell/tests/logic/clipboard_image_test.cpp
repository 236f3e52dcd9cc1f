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

TEST(ClipboardImageJson, CarriesTheBytesUpToTheLimitAndOnlyTheSizeBeyond) {
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  EXPECT_EQ(clipboard_image_json("IMAGE/PNG; x=1", png).dump(),
            R"({"mediaType":"image/png","byteLength":8,"bytesBase64":"iVBORw0KGgo="})");
  EXPECT_EQ(clipboard_image_json("image/gif", "").dump(),
            R"({"mediaType":"image/gif","byteLength":0,"bytesBase64":""})");

  const std::string at_limit(10485760, 'a');
  const nlohmann::ordered_json kept = clipboard_image_json("image/jpeg", at_limit);
  EXPECT_EQ(kept["byteLength"], 10485760u);
  EXPECT_EQ(kept["bytesBase64"].get<std::string>().size(), (10485760u + 2) / 3 * 4);

  const nlohmann::ordered_json over =
      clipboard_image_json("image/jpeg", std::string(10485761, 'a'));
  EXPECT_EQ(over.dump(), R"({"mediaType":"image/jpeg","byteLength":10485761})");
}

}  // namespace
}  // namespace vexalune::shell
