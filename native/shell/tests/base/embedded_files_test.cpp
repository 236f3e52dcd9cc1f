/*
 * Checks how a request path becomes a stored file and how that file is made ready to serve: the
 * path is percent-decoded and looked up with fallbacks, a media type is chosen, and Brotli data is
 * unpacked. The steps are tested separately, with tables made from bare path lists and with data
 * compressed on the spot. Failure has a different form in each: an empty path, an escape left as
 * written, a general media type or no value.
 */
#include "embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace vexalune::shell {
namespace {

std::string compress(const std::string& data) {
  // Goes in as the room available and comes back as the bytes written, so the resize below has to
  // follow the call.
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

EmbeddedFileTable table_of(const std::vector<std::string>& paths) {
  // Lookups here depend on paths alone, so all entries share one byte. It is static because the
  // entries point to it after this function returns.
  static const std::uint8_t byte = 0;
  EmbeddedFileTable t;
  for (const auto& p : paths) t[p] = StoredFile{&byte, 1};
  return t;
}

TEST(ResolveFile, LookupAndFallback) {
  EmbeddedFileTable files = table_of(
      {"/index.html", "/assets/index-C2.js", "/docs.html", "/guide/index.html", "/a b.css"});
  // A path may match as it stands, with ".html" added, or as a directory holding index.html:
  // "/docs" gives "/docs.html" and "/guide" gives "/guide/index.html". The stored name has a real
  // space, so "/a%20b.css" matches only after decoding.
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-C2.js", "/assets/index-C2.js"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/a%20b.css", "/a b.css"},
      // Anything the table does not hold gets the page, under /assets/ too.
      {"/assets/missing.js", "/index.html"},
      {"/nowhere/at/all", "/index.html"},
      {"/%zz", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_file(files, c.request), c.served) << c.request;
  // With no /index.html to fall back on, the result is empty.
  EXPECT_EQ(resolve_file(table_of({"/app.js"}), "/x"), "");
}

TEST(PercentDecode, EscapesAndMalformedOnes) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // A malformed escape is kept and decoding goes on after it, so "%41" still becomes "A".
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(percent_decode("%e2%80%a6"), "\xe2\x80\xa6");
}

TEST(MediaType, ByExtensionThenContent) {
  // Empty content shows that a known extension is enough, in either letter case. The last
  // extension decides, so ".js.map" is JSON and not a script. Content is looked at for "/noext",
  // which has none.
  struct Case {
    const char* path;
    const char* content;
    const char* type;
  } cases[] = {
      {"/index.html", "", "text/html"},
      {"/assets/index-C2cocUr4.js", "", "text/javascript"},
      {"/assets/index-Dp3UrBOW.css", "", "text/css"},
      {"/assets/index-C2cocUr4.js.map", "", "application/json"},
      {"/icon.PNG", "", "image/png"},
      {"/font.woff2", "", "font/woff2"},
      {"/noext", "<!doctype html><p>", "text/html"},
      {"/noext", "\x89PNG\r\n", "image/png"},
      {"/noext", "{\"a\":1}", "application/json"},
      {"/noext", "plain bytes", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_type_for(c.path, c.content), c.type) << c.path;
  EXPECT_TRUE(is_html_path("/index.html"));
  EXPECT_FALSE(is_html_path("/index.html.map"));
}

TEST(Brotli, RoundTripAndCorruptData) {
  // A long run of one letter packs very small, so the unpacked size is far beyond the input size.
  std::string page(100000, 'x');
  page += "<script type=module src=/assets/a.js></script>";
  std::string packed = compress(page);
  auto out = brotli_decompress(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, page);
  std::string empty = compress("");
  // Comparing with "" also demands a value: an empty file is a success, unlike corrupt data.
  EXPECT_EQ(brotli_decompress(reinterpret_cast<const uint8_t*>(empty.data()), empty.size()), "");
  std::string truncated = packed.substr(0, packed.size() / 2);
  EXPECT_FALSE(
      brotli_decompress(reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size())
          .has_value());
  // The stream itself is complete here; bytes left over after its end are enough to refuse it.
  std::string trailing = packed + "junk";
  EXPECT_FALSE(brotli_decompress(reinterpret_cast<const uint8_t*>(trailing.data()), trailing.size())
                   .has_value());
}

}  // namespace
}  // namespace vexalune::shell
