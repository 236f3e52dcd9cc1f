/*
 * Checks two pure string conversions through tables of inputs and expected results. One maps a
 * path to an image type by the extension of its last component; the other turns the outcome of a
 * file dialog into a local path, into no path on cancel, or into an error. The tables cover the
 * edge cases of both, and a failing row names its input.
 */
#include "media_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_path.h"

namespace vexalune::shell {
namespace {

TEST(GuessMediaType, ByTheFinalComponentsExtension) {
  struct Case {
    std::string path;
    std::string type;
  };
  // Letter case of the extension is ignored and only the last one counts, so photo.png.txt is not
  // an image. A leading dot alone starts no extension: .png is a bare name, while ..png has the
  // stem "." and the extension png. A trailing slash is dropped first, so /dir/pics.png/ still
  // counts as pics.png.
  const std::vector<Case> cases = {
      {"/a/b.png", "image/png"},
      {"Photo.JPG", "image/jpeg"},
      {"x.jpeg", "image/jpeg"},
      {"x.JpEg", "image/jpeg"},
      {"x.gif", "image/gif"},
      {"x.WEBP", "image/webp"},
      {"photo.png.txt", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {".png", "application/octet-stream"},
      {"/pics/.png", "application/octet-stream"},
      {"..png", "image/png"},
      {"name.", "application/octet-stream"},
      {"noext", "application/octet-stream"},
      {"/dir.png/file", "application/octet-stream"},
      {"/dir/pics.png/", "image/png"},
      {"/dir/..", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"/", "application/octet-stream"},
      {"a.p\xFFg", "application/octet-stream"},
      {"a.\xE2\x84\xAApng", "application/octet-stream"},  // KELVIN SIGN before png
      {"\xFF.png", "image/png"},
  };
  for (const Case& c : cases) EXPECT_EQ(guess_media_type(c.path), c.type) << c.path;
}

TEST(DialogPath, PathsUrlsAndCancel) {
  using K = DialogSelection::Kind;
  struct Case {
    DialogSelection selection;
    std::optional<std::string> path;
  };
  // A cancelled dialog is a success without a path, not an error. Kind::Path values pass through
  // untouched, spaces included; just the URL rows are percent-decoded, so %C3%A9 becomes the two
  // bytes C3 A9.
  const std::vector<Case> cases = {
      {{K::None, ""}, std::nullopt},
      {{K::Path, "/home/u/a b.json"}, "/home/u/a b.json"},
      {{K::Url, "file:///home/u/a%20b.json"}, "/home/u/a b.json"},
      {{K::Url, "file://localhost/tmp/x.png"}, "/tmp/x.png"},
      {{K::Url, "FILE://LocalHost/tmp/x.png"}, "/tmp/x.png"},
      {{K::Url, "file:/tmp/x"}, "/tmp/x"},
      {{K::Url, "file:///tmp/%C3%A9.txt"}, "/tmp/\xC3\xA9.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.value);
    auto result = dialog_path(c.selection);
    // An assertion, because reading the value of a failed result is not allowed.
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, c.path);
  }
}

TEST(DialogPath, RefusesUrlsWithoutALocalPath) {
  // Another host, another scheme, an empty path or a broken escape is refused. %00 is well formed
  // but would put a NUL inside the path, and %4 lacks its second digit.
  const std::vector<std::string> urls = {"file://server/share/x.json",
                                         "https://example.com/x.json",
                                         "trash:///x.json",
                                         "smb://host/x",
                                         "file://",
                                         "file://localhost",
                                         "file:///tmp/%zz",
                                         "file:///tmp/%00x",
                                         "file:///tmp/%4",
                                         "not a url"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    auto result = dialog_path({DialogSelection::Kind::Url, url});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "persistence");
    EXPECT_EQ(result.error().message, "Invalid selected path: URL is not a valid path");
  }
}

}  // namespace
}  // namespace vexalune::shell
