/*
 * Covers reading files from disk for import, both singly chosen and dropped as a list, and reading
 * library text. The tests build real files in a temporary directory and compare name, type, Base64
 * contents or error. Images have a fixed size limit, while a library file is instead weighed
 * against the free memory. Failures fall into two codes: "validation" for a file that is too big
 * and "persistence" for one that cannot be read.
 */
#include "import_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vexalune::shell {
namespace {

using test::TempDir;

// 10 * 1024 * 1024 bytes, inclusive: a file of exactly this size is accepted.
constexpr std::uintmax_t kLimit = 10485760;

// Every started group of three bytes gives four characters, padding included: 1 byte gives 4, and
// kLimit gives 3495254 * 4 = 13981016.
std::size_t base64_length(std::size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

TEST(ReadImportFile, NameTypeAndBytes) {
  TempDir dir;
  struct Case {
    std::string file;
    std::string contents;
    std::string type;
    std::string base64;
  };
  // The contents of 3, 2, 1 and 0 bytes cover each padding form, and "AP/+" needs both special
  // characters of the standard alphabet. The extension sets the type whatever its case, while the
  // name keeps its spelling. An unknown extension is still read here, unlike in a drop.
  const std::vector<Case> cases = {
      {"Photo.JPG", "abc", "image/jpeg", "YWJj"},
      {"a.png", "ab", "image/png", "YWI="},
      {"notes.txt", "a", "application/octet-stream", "YQ=="},
      {"empty.gif", "", "image/gif", ""},
      {"bin.webp", std::string("\0\xFF\xFE", 3), "image/webp", "AP/+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = read_import_file(dir.write(c.file, c.contents));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, (ImportFileResult{c.file, c.type, c.base64}));
  }
}

TEST(ReadImportFile, NameFallsBackToAttachment) {
  TempDir dir;
  // The name is not valid UTF-8, so it is replaced, yet the type still comes from its extension.
  const std::string odd = dir.write("\xFF\xFE.png", "x");
  auto result = read_import_file(odd);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->name, "attachment");
  EXPECT_EQ(result->media_type, "image/png");
}

TEST(ReadImportFile, SizeLimit) {
  TempDir dir;
  auto exact = read_import_file(dir.sized("exact.png", kLimit));
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  EXPECT_EQ(exact->bytes_base64.size(), base64_length(kLimit));

  // One byte over, clearly over, and a size that could not be read in full within a test run.
  for (const std::uintmax_t size :
       {kLimit + 1, std::uintmax_t{11} << 20, std::uintmax_t{1} << 40}) {
    SCOPED_TRACE(size);
    // A terabyte that is read before being measured never returns.
    auto result = read_import_file(dir.sized("big.png", size));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "validation");
    EXPECT_EQ(result.error().message, "File exceeds the 10 MiB limit");
  }
}

TEST(ReadImportFile, UnreadableFiles) {
  TempDir dir;
  // Named like an image, so the refusal must come from its being a directory and not from its
  // extension.
  std::filesystem::create_directory(dir.path("folder.png"));
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir.path("missing.png"), "Cannot read file: No such file or directory"},
      {dir.path("folder.png"), "Cannot read file: Is a directory"},
  };
  for (const Case& c : cases) {
    auto result = read_import_file(c.path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "persistence");
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(ReadDroppedImportFiles, SkipsWhatIsNotAnImageFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("pics.png"));
  const std::string a = dir.write("a.png", "A");
  const std::string upper = dir.write("photo.PNG", "P");
  dir.write("notes.txt", "text");
  dir.write(".png", "hidden");
  dir.write("photo.png.txt", "t");
  // The link is followed for its contents but judged by its own name, so the bytes of a.png come
  // back as image/gif.
  std::filesystem::create_symlink(a, dir.path("link.gif"));
  std::filesystem::create_symlink(dir.path("gone.png"), dir.path("dangling.png"));
  ::mkfifo(dir.path("pipe.png").c_str(), 0600);

  // Skipped entries raise no error, and the kept ones stay in the order given. A named pipe with
  // no writer would block a plain open for reading, so it has to be recognised beforehand. ".png"
  // counts as a hidden name without an extension, and "photo.png.txt" is judged by its last one.
  auto result = read_dropped_import_files(
      {dir.path("pics.png"), dir.path("missing.png"), dir.path("notes.txt"), a, dir.path(".png"),
       upper, dir.path("photo.png.txt"), dir.path("link.gif"), dir.path("dangling.png"),
       dir.path("pipe.png"), "", "relative-missing.jpg"});
  ASSERT_TRUE(result.ok()) << result.error().message;
  const std::vector<ImportFileResult> expected = {
      {"a.png", "image/png", "QQ=="},
      {"photo.PNG", "image/png", "UA=="},
      {"link.gif", "image/gif", "QQ=="},
  };
  EXPECT_EQ(*result, expected);
}

TEST(ReadDroppedImportFiles, FirstFailureFailsTheWholeCall) {
  TempDir dir;
  const std::string small = dir.write("a.png", "A");
  const std::string big = dir.sized("b.png", std::uintmax_t{11} << 20);
  const std::string after = dir.write("c.png", "C");
  // The oversized file sits between two good ones, so neither the file already read nor the one
  // after it may turn the call into a partial success.
  auto result = read_dropped_import_files({small, big, after});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "validation");
  EXPECT_EQ(result.error().message, "File exceeds the 10 MiB limit");

  auto exact = read_dropped_import_files({dir.sized("exact.jpg", kLimit)});
  ASSERT_TRUE(exact.ok());
  ASSERT_EQ(exact->size(), 1u);
  EXPECT_EQ((*exact)[0].bytes_base64.size(), base64_length(kLimit));
}

TEST(ReadDroppedImportFiles, EmptyListGivesEmptyList) {
  auto result = read_dropped_import_files({});
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->empty());
}

TEST(ReadTextFile, WholeFileAsUtf8) {
  TempDir dir;
  auto empty = read_text_file(dir.write("empty.json", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");

  // Contains a two-byte and a four-byte sequence, which must pass the UTF-8 check and come back
  // byte for byte.
  const std::string text = "{\"title\":\"caf\xC3\xA9 \xF0\x9F\x93\x9D\"}\n";
  auto read = read_text_file(dir.write("lib.json", text));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, text);

  // No size limit for a library file.
  std::string large(kLimit + 100, 'x');
  auto big = read_text_file(dir.write("big.json", large));
  ASSERT_TRUE(big.ok()) << big.error().message;
  EXPECT_EQ(big->size(), large.size());

  struct Case {
    std::string path;
    std::string message;
  };
  // In the first file C3 announces a continuation byte but 28 is not one; C0 AF is a two-byte
  // spelling of "/", which UTF-8 forbids.
  const std::vector<Case> failures = {
      {dir.write("bad.json", "{\"a\":\"\xC3\x28\"}"),
       "Cannot read file: stream did not contain valid UTF-8"},
      {dir.write("overlong.json", "\xC0\xAF"),
       "Cannot read file: stream did not contain valid UTF-8"},
      {dir.path("missing.json"), "Cannot read file: No such file or directory"},
  };
  for (const Case& c : failures) {
    auto result = read_text_file(c.path);
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error().code, "persistence");
    EXPECT_EQ(result.error().message, c.message);
  }
}

TEST(ImportFileJson, KeysInFieldOrder) {
  // Comparing the dumped text, not parsed values, is what fixes the order of the keys.
  EXPECT_EQ(to_json(ImportFileResult{"a.png", "image/png", "QQ=="}).dump(),
            R"({"name":"a.png","mediaType":"image/png","bytesBase64":"QQ=="})");
  EXPECT_EQ(text_result_json("").dump(), R"({"contents":""})");
}

TEST(AvailableMemory, ReadsMemAvailableInBytes) {
  // Three different amounts make sure that the MemAvailable line is the one taken; its kB are
  // units of 1024 bytes.
  const std::string meminfo =
      "MemTotal:       24576000 kB\nMemFree:         1000 kB\nMemAvailable:   12345678 kB\n";
  EXPECT_EQ(available_memory(meminfo), std::optional<std::uint64_t>(12345678ull * 1024));
  // A missing line, a value that is no number, another unit and a key that merely ends in the
  // right name all give no answer, not zero.
  for (const char* unknown : {"", "MemTotal: 5 kB\n", "MemAvailable: lots\n",
                              "MemAvailable: 5 MB\n", "XMemAvailable: 5 kB\n"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(available_memory(unknown), std::nullopt);
  }
  // This machine says.
  EXPECT_TRUE(available_memory().has_value());
}

TEST(ReadLibraryFile, RefusesAFileThatCannotFitBeforeReadingIt) {
  TempDir dir;
  const std::string small = dir.write("small.json", "{}");
  // Unknown free memory must not block an import; the check applies when there is a figure to
  // compare with.
  for (std::optional<std::uint64_t> free :
       {std::optional<std::uint64_t>(std::nullopt), std::optional<std::uint64_t>(1ull << 40)}) {
    auto read = read_library_file(small, free);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, "{}");
  }
  // A terabyte that is read before being measured never returns.
  const std::string huge = dir.sized("huge.json", std::uintmax_t{1} << 40);
  // The file has 2^40 bytes and the estimate is about one and a half times that. The message uses
  // decimal units, so 8 << 30 = 8589934592 bytes reads as 8.6 GB.
  auto refused = read_library_file(huge, std::uint64_t{8} << 30);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "validation");
  EXPECT_EQ(refused.error().message,
            "The file is too large to import on this machine: it needs about 1649.5 GB of "
            "memory, and 8.6 GB is free");
  // The estimate may not fall below the file's own size, nor exceed twice the size for a file of 1
  // GiB.
  EXPECT_GE(library_import_memory(1000), 1000u);
  EXPECT_LE(library_import_memory(std::uint64_t{1} << 30), std::uint64_t{2} << 30);
  // A missing file reports the read error, not a size refusal.
  auto missing = read_library_file(dir.path("none.json"), std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Cannot read file: No such file or directory");
}

}  // namespace
}  // namespace vexalune::shell
