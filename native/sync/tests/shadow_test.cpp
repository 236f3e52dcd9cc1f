#include "shadow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace vexalune::sync {
namespace {

using vexalune::test::read_all;
using vexalune::test::TempDir;

TEST(ShadowFile, MissingGivesTheEmptyShadowAndWritesNothing) {
  TempDir dir;
  auto s = Shadow::load(dir.path("sync-shadow.json"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s.value(), Shadow{});
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json")));
  EXPECT_EQ(Shadow{}.to_json_text(),
            R"({"token":0,"digests":{},"seedBaseline":{},"seedBaselineTaken":false})");
}

TEST(ShadowFile, MembersInAnyOrderUnknownOnesIgnoredMissingOnesDefaulted) {
  auto s = Shadow::parse(R"({"token":7})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s.value().token, 7);
  EXPECT_TRUE(s.value().digests.empty());
  EXPECT_FALSE(s.value().seed_baseline_taken);
  s = Shadow::parse(
      " {\"seedBaselineTaken\":true,\"other\":[1],\"digests\":{\"Note/n\":\"x\"}}\r\n\t");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(s.value().seed_baseline_taken);
  EXPECT_EQ(s.value().digests.at("Note/n"), "x");
}

TEST(ShadowFile, EveryMalformedFormSwitchesSyncOff) {
  const char* forms[] = {
      "",
      "   ",
      "[]",
      "null",
      R"({"token":"7"})",
      R"({"token":null})",
      R"({"token":1.5})",
      R"({"token":9223372036854775808})",
      R"({"digests":{"Note/n":1}})",
      R"({"digests":[]})",
      R"({"digests":null})",
      R"({"seedBaseline":{"Folder/inbox":null}})",
      R"({"seedBaselineTaken":null})",
      R"({"seedBaselineTaken":"true"})",
      R"({"token":1,"token":2})",
      R"({"digests":{"a":"x","a":"y"}})",
      R"({"token":1} x)",
      R"({"token":1}{})",
      R"({"token":1)",
  };
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  for (const char* form : forms) {
    TempDir::write_to(path, form);
    auto s = Shadow::load(path);
    ASSERT_FALSE(s.ok()) << form;
    EXPECT_EQ(s.error().rfind("sync state " + path + " is unreadable: ", 0), 0u)
        << form << " -> " << s.error();
  }
}

TEST(ShadowFile, AFileThatCannotBeReadNamesThePathAndTheReason) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("sync-shadow.json"));
  auto s = Shadow::load(dir.path("sync-shadow.json"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "sync state " + dir.path("sync-shadow.json") + ": Is a directory");
}

TEST(ShadowFile, SaveWritesKeysInOrderThroughATemporaryFile) {
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  Shadow s;
  s.token = -3;
  s.digests = {{"Note/b", "2"}, {"Folder/a", "1"}, {"Attachment/c", "present"}};
  s.seed_baseline = {{"Folder/inbox", "\"q\""}};
  s.seed_baseline_taken = true;
  ASSERT_EQ(s.save(path), std::nullopt);
  EXPECT_EQ(read_all(path),
            R"({"token":-3,"digests":{"Attachment/c":"present","Folder/a":"1","Note/b":"2"},)"
            R"("seedBaseline":{"Folder/inbox":"\"q\""},"seedBaselineTaken":true})");
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json.tmp")));
  auto back = Shadow::load(path);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), s);
}

TEST(ShadowFile, AFailedSaveLeavesThePreviousFile) {
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  Shadow s;
  s.token = 1;
  ASSERT_EQ(s.save(path), std::nullopt);
  // The temporary file's place is taken by a directory: the write fails.
  std::filesystem::create_directory(dir.path("sync-shadow.json.tmp"));
  s.token = 2;
  Failure e = s.save(path);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->rfind("sync state: ", 0), 0u) << *e;
  EXPECT_EQ(Shadow::load(path).value().token, 1);
  // A directory that is gone.
  e = s.save(dir.path("gone/sync-shadow.json"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, "sync state: No such file or directory");
}

// The file is written only when the shadow differs from what it holds, and
// a write that failed is tried again by the next save.
TEST(ShadowFile, WritesOnlyWhatChangedAndRetriesAFailedWrite) {
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  Shadow s;
  ShadowFile none(path, std::nullopt);
  ASSERT_EQ(none.save(s), std::nullopt);  // no file yet: written even when empty
  EXPECT_EQ(Shadow::load(path).value(), s);

  ShadowFile file(path, Shadow::load(path).value());
  std::filesystem::remove(path);
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));  // the same shadow: nothing written
  s.digests["Note/n1"] = "d1";
  std::filesystem::create_directory(dir.path("sync-shadow.json.tmp"));
  EXPECT_TRUE(file.save(s).has_value());
  std::filesystem::remove(dir.path("sync-shadow.json.tmp"));
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_EQ(Shadow::load(path).value(), s);
}

TEST(ShadowFile, AShadowUntouchedSinceItsSaveIsKnownByItsStamps) {
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  ShadowFile file(path, std::nullopt);
  Shadow s;
  s.digests["Note/a"] = "1";
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_EQ(Shadow::load(path).value(), s);

  std::filesystem::remove(path);
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));
  s.digests["Note/a"] = "1";  // touched, the same entries
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A copy keeps the stamp until it changes; every change is written.
  Shadow other = s;
  EXPECT_EQ(other.digests.stamp(), s.digests.stamp());
  for (auto change : std::initializer_list<void (*)(Shadow&)>{
           [](Shadow& x) { x.digests.erase("Note/a"); },
           [](Shadow& x) { x.digests.emplace("Note/b", "2"); },
           [](Shadow& x) { x.seed_baseline["Folder/inbox"] = "q"; },
           [](Shadow& x) {
             x.digests = {{"Note/c", "3"}};
           },
       }) {
    change(other);
    EXPECT_NE(other.digests.stamp() + other.seed_baseline.stamp(),
              s.digests.stamp() + s.seed_baseline.stamp());
    ASSERT_EQ(file.save(other), std::nullopt);
    EXPECT_EQ(Shadow::load(path).value(), other);
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace vexalune::sync
