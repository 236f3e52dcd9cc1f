/*
 * Exercises the saving and reading of the sync shadow on real files in temporary directories. A
 * shadow is parsed, loaded or built by hand, changed in place, saved through a ShadowFile and read
 * back with Shadow::load for comparison. What is saved is spread over a main JSON file and a
 * journal beside it, tied together by a generation string in both. A save may write nothing,
 * append one journal line or rewrite the main file and empty the journal, and the tests tell these
 * apart by the bytes of the two files. The ShadowFile and the shadow it saves carry state from one
 * save to the next, so the order of the saves within a test matters.
 */
#include "shadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shadow_file.h"
#include "siphash.h"
#include "temp_dir.h"

namespace vexalune::sync {

namespace {

// Shadows compared by their text, which holds every member in order: a
// failure shows what differs.
#define EXPECT_SAME_SHADOW(a, b) EXPECT_EQ((a).to_json_text(), (b).to_json_text())

using vexalune::test::read_all;
using vexalune::test::TempDir;

TEST(ShadowFile, MissingGivesTheEmptyShadowAndWritesNothing) {
  TempDir dir;
  auto s = Shadow::load(dir.path("sync-shadow.json"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s.value(), Shadow{});
  // Loading must not create the file; that is left to the first save.
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json")));
  EXPECT_EQ(Shadow{}.to_json_text(),
            R"({"token":0,"digests":{},"seedBaseline":{},"seedBaselineTaken":false})");
  // Without a file the first save writes one, also of the empty shadow.
  auto opened = ShadowFile::open(dir.path("sync-shadow.json"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_EQ(opened.value().file.save(opened.value().shadow), std::nullopt);
  EXPECT_EQ(Shadow::load(dir.path("sync-shadow.json")).value(), Shadow{});
}

TEST(ShadowFile, MembersInAnyOrderUnknownOnesIgnoredMissingOnesDefaulted) {
  auto s = Shadow::parse(R"({"token":7})");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s.value().token, 7);
  EXPECT_TRUE(s.value().digests.empty());
  EXPECT_FALSE(s.value().seed_baseline_taken);
  // White space before and after the object is accepted, line breaks and tabs included. The
  // malformed forms in the next test show that other text after the closing brace is not.
  s = Shadow::parse(
      " {\"seedBaselineTaken\":true,\"other\":[1],\"digests\":{\"Note/n\":\"x\"}}\r\n\t");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(s.value().seed_baseline_taken);
  EXPECT_EQ(s.value().digests.at("Note/n"), "x");
}

TEST(ShadowFile, EveryMalformedFormSwitchesSyncOff) {
  // The groups are: text that is no object, members of the wrong type, repeated keys, text after
  // the object, and an object left open. 9223372036854775808 is 2^63, one more than a signed
  // 64-bit integer holds, so it has to be refused, not wrapped or rounded. A missing member takes
  // its default, but an explicit null is an error.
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
      R"({"waiting":{"Note/n":true}})",
      R"({"waiting":["Note/n"]})",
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
    // Goes through a file and not Shadow::parse, because the message checked below must carry the
    // path.
    TempDir::write_to(path, form);
    auto s = Shadow::load(path);
    ASSERT_FALSE(s.ok()) << form;
    // rfind with position 0 tries the start of the string alone, so a result of 0 means the
    // message begins with this prefix. The parser's own reason after it is left open.
    EXPECT_EQ(s.error().rfind("sync state " + path + " is unreadable: ", 0), 0u)
        << form << " -> " << s.error();
  }
}

TEST(ShadowFile, AFileThatCannotBeReadNamesThePathAndTheReason) {
  TempDir dir;
  // A directory in the file's place exists but cannot be read as a file. That must be an error and
  // not count as a missing file, which would give the empty shadow.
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
  // Listed out of order on purpose: the text must come out sorted by key, Attachment before Folder
  // before Note.
  s.digests = {{"Note/b", "2"}, {"Folder/a", "1"}, {"Attachment/c", "present"}};
  // A digest that itself contains quotes must be escaped in the text and come back unchanged.
  s.seed_baseline = {{"Folder/inbox", "\"q\""}};
  s.seed_baseline_taken = true;
  EXPECT_EQ(s.to_json_text(),
            R"({"token":-3,"digests":{"Attachment/c":"present","Folder/a":"1","Note/b":"2"},)"
            R"("seedBaseline":{"Folder/inbox":"\"q\""},"seedBaselineTaken":true})");
  ShadowFile file(path);
  ASSERT_EQ(file.save(s), std::nullopt);
  // The same members, then the generation its journal names.
  std::string text = read_all(path);
  // Without its closing brace the text is a prefix of what the file holds, since the journal
  // member is added after the shadow's own members.
  std::string members = s.to_json_text();
  members.pop_back();
  EXPECT_EQ(text.substr(0, members.size()), members);
  // The generation's value is not known beforehand, so the length alone is compared: the member's
  // name and quotes, 16 characters, and the closing brace.
  EXPECT_EQ(text.size(), members.size() + std::string(R"(,"journal":"0123456789abcdef"})").size())
      << text;
  EXPECT_EQ(Shadow::parse(text).value(), s) << "what earlier versions read";
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json.tmp")));
  EXPECT_EQ(read_all(file.journal_path()), "");
  auto back = Shadow::load(path);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_SAME_SHADOW(back.value(), s);
}

TEST(ShadowFile, AFailedSaveLeavesThePreviousFile) {
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  Shadow s;
  s.token = 1;
  ShadowFile file(path);
  ASSERT_EQ(file.save(s), std::nullopt);
  // The journal's place is taken by a directory: the append fails, and so
  // does the whole write that the next save tries.
  std::filesystem::remove(file.journal_path());
  std::filesystem::create_directory(file.journal_path());
  s.token = 2;
  Failure e = file.save(s);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->rfind("sync state: ", 0), 0u) << *e;
  // A journal that cannot be read fails the load. Falling back to the main file alone could
  // silently drop changes that had been saved to the journal.
  EXPECT_EQ(Shadow::load(path).error(),
            "sync state " + file.journal_path().string() + ": Is a directory");
  std::filesystem::remove(file.journal_path());
  // With the obstacle removed and no journal left, the main file still holds the first save: the
  // failed one did not touch it.
  EXPECT_EQ(Shadow::load(path).value().token, 1);
  // The temporary file's place is taken by a directory.
  std::filesystem::create_directory(dir.path("sync-shadow.json.tmp"));
  e = file.save(s);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->rfind("sync state: ", 0), 0u) << *e;
  EXPECT_EQ(Shadow::load(path).value().token, 1);
  std::filesystem::remove(dir.path("sync-shadow.json.tmp"));
  // The same ShadowFile recovers after two failures. Token 2 is still written, so a failed save
  // must not mark the change as saved.
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_EQ(Shadow::load(path).value().token, 2);
  // A directory that is gone.
  ShadowFile gone(dir.path("gone/sync-shadow.json"));
  // The missing parent directory is not created; the save reports the system's reason.
  e = gone.save(s);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, "sync state: No such file or directory");
}

// What the two files hold, to see which one a save wrote.
struct OnDisk {
  std::string file;
  std::string journal;
  static OnDisk of(const ShadowFile& f) {
    return {read_all(f.path().string()), read_all(f.journal_path().string())};
  }
  // Restores both files to a recorded state. A leftover temporary file is not touched, so the
  // caller has to deal with it.
  void put(const ShadowFile& f) const {
    TempDir::write_to(f.path().string(), file);
    TempDir::write_to(f.journal_path().string(), journal);
  }
};

Shadow library_shadow(int notes) {
  Shadow s;
  s.token = 40;
  for (int i = 0; i < notes; ++i) s.digests["Note/n" + std::to_string(i)] = "d" + std::to_string(i);
  s.seed_baseline["Folder/inbox"] = "inbox digest";
  s.seed_baseline["Note/seed-note-1"] = "seed digest";
  s.seed_baseline_taken = true;
  return s;
}

// Each kind of change after a save: a small one is one line more in the
// journal, and the file read back is the shadow saved; a shadow unchanged
// since writes nothing.
TEST(ShadowFile, EachChangeIsAppendedAndReadBackEqual) {
  TempDir dir;
  ShadowFile file(dir.path("sync-shadow.json"));
  Shadow s = library_shadow(200);
  ASSERT_EQ(file.save(s), std::nullopt);
  // Nothing leaves both files byte for byte the same, Line adds to the journal alone, and
  // WholeFile replaces the main file and leaves an empty journal.
  enum class Written { Nothing, Line, WholeFile };
  struct Case {
    const char* what;
    void (*change)(Shadow&);
    Written written;
  };
  // The cases run in this order on one shadow and one file, each starting from what the previous
  // one left. Moving a case can change its result: the one that erases Note/n2 from waiting needs
  // the earlier one that put it there.
  const Case cases[] = {
      {"a new digest", [](Shadow& x) { x.digests["Note/new"] = "n"; }, Written::Line},
      {"a digest changed", [](Shadow& x) { x.digests["Note/n3"] = "d3 again"; }, Written::Line},
      {"a digest gone", [](Shadow& x) { x.digests.erase("Note/n4"); }, Written::Line},
      {"one placed", [](Shadow& x) { x.digests.emplace("Folder/f\n\"1\"", "\xc3\xa9"); },
       Written::Line},
      {"the token", [](Shadow& x) { x.token = -7; }, Written::Line},
      {"a seed digest changed", [](Shadow& x) { x.seed_baseline["Folder/inbox"] = "other"; },
       Written::Line},
      {"a seed digest gone", [](Shadow& x) { x.seed_baseline.erase("Note/seed-note-1"); },
       Written::Line},
      {"the seed baseline untaken", [](Shadow& x) { x.seed_baseline_taken = false; },
       Written::Line},
      {"a record waits", [](Shadow& x) { x.waiting["Note/n2"] = "received"; }, Written::Line},
      {"another waits", [](Shadow& x) { x.waiting["Folder/f1"] = "r"; }, Written::Line},
      {"a record waits no more", [](Shadow& x) { x.waiting.erase("Note/n2"); }, Written::Line},
      {"the waiting replaced whole",
       [](Shadow& x) {
         // Before this, waiting holds just Folder/f1. Assigning the map leads to a whole write,
         // however small the difference, while edits made key by key become a journal line.
         x.waiting = {{"Note/n1", "w"}};
       },
       Written::WholeFile},
      {"several at once",
       [](Shadow& x) {
         // Four edits between two saves share one line, so they are read back together or not at
         // all.
         x.digests.erase("Note/n5");
         x.digests["Note/n6"] = "6";
         x.digests["Note/n7"] = "7";
         x.token += 1;
       },
       Written::Line},
      {"a digest set to what it was", [](Shadow& x) { x.digests["Note/n8"] = "d8"; },
       Written::Nothing},
      {"an absent digest erased", [](Shadow& x) { x.digests.erase("Note/none"); },
       Written::Nothing},
      {"changed and changed back",
       [](Shadow& x) {
         // What counts is the difference from the last save, not which keys were touched. Note/n9
         // ends at "d9" again and Note/gone-again is absent before and after, so there is nothing
         // to write.
         x.digests["Note/n9"] = "other";
         x.digests["Note/n9"] = "d9";
         x.digests["Note/gone-again"] = "g";
         x.digests.erase("Note/gone-again");
       },
       Written::Nothing},
      {"the digests replaced whole",
       [](Shadow& x) {
         x.digests = {{"Note/only", "o"}};
       },
       Written::WholeFile},
      {"the seed baseline replaced whole", [](Shadow& x) { x.seed_baseline = DigestMap{}; },
       Written::WholeFile},
      {"a copy saved", [](Shadow& x) { x = Shadow(x); }, Written::WholeFile},
      {"more than the file holds",
       [](Shadow& x) {
         // The digests hold only Note/only by now, so the main file is a few hundred bytes at
         // most, while a line with 2000 new entries would take more than 30,000.
         for (int i = 0; i < 2000; ++i) x.digests["Note/many" + std::to_string(i)] = "m";
       },
       Written::WholeFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnDisk before = OnDisk::of(file);
    c.change(s);
    ASSERT_EQ(file.save(s), std::nullopt);
    OnDisk after = OnDisk::of(file);
    switch (c.written) {
      case Written::Nothing:
        EXPECT_EQ(after.file, before.file);
        EXPECT_EQ(after.journal, before.journal);
        break;
      case Written::Line:
        EXPECT_EQ(after.file, before.file);
        ASSERT_GT(after.journal.size(), before.journal.size());
        // The earlier lines must stay byte for byte; a save may only add after them.
        EXPECT_EQ(after.journal.substr(0, before.journal.size()), before.journal);
        // Exactly one line break more, also for the key that contains one: it has to be escaped
        // inside the line, or the reader would see the line end there.
        EXPECT_EQ(std::count(after.journal.begin(), after.journal.end(), '\n'),
                  std::count(before.journal.begin(), before.journal.end(), '\n') + 1);
        break;
      case Written::WholeFile:
        // This holds even for the copied shadow, whose members equal those already in the file: a
        // whole write also gives the file a new generation.
        EXPECT_NE(after.file, before.file);
        EXPECT_EQ(after.journal, "");
        break;
    }
    auto back = Shadow::load(file.path());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_SAME_SHADOW(back.value(), s);
    // Saved again untouched: nothing more.
    ASSERT_EQ(file.save(s), std::nullopt);
    EXPECT_EQ(OnDisk::of(file).journal, after.journal);
  }
}

// The journal grows to about the file's size, then the next save writes the
// file whole and empties it: saving after many small changes costs about
// twice what they wrote, and reading stays bounded.
TEST(ShadowFile, TheJournalIsFoldedIntoTheFileOnceItOutgrowsIt) {
  TempDir dir;
  ShadowFile file(dir.path("sync-shadow.json"));
  Shadow s = library_shadow(2000);
  ASSERT_EQ(file.save(s), std::nullopt);
  int whole_writes = 0;
  // Each round edits a different existing note, so every save has something to write while the
  // main file keeps nearly the same size.
  for (int i = 0; i < 600; ++i) {
    std::string before = OnDisk::of(file).file;
    s.digests["Note/n" + std::to_string(i)] = "edited";
    s.token += 1;
    ASSERT_EQ(file.save(s), std::nullopt);
    OnDisk after = OnDisk::of(file);
    if (after.file != before) ++whole_writes;
    // The 16 KiB floor lets a small file gather a useful number of lines before it is rewritten.
    // Here the file is larger, about 40 KB for 2000 notes, so its own size is the limit.
    EXPECT_LE(after.journal.size(), std::max<std::size_t>(after.file.size(), 16 * 1024));
  }
  // Lines of roughly 135 bytes make about 80 KB over 600 saves, against a file of about 40 KB, so
  // a couple of whole writes are expected. None would mean an unbounded journal, many would mean
  // that appending saves little.
  EXPECT_GE(whole_writes, 1);
  EXPECT_LE(whole_writes, 3);
  EXPECT_SAME_SHADOW(Shadow::load(file.path()).value(), s);
}

// The states a crash can leave at each step of a save, and what is read
// from each: the last shadow saved or the one being saved, never a mix;
// and a restart from each goes on saving correctly.
TEST(ShadowFile, EveryStateACrashLeavesReadsAsASavedShadow) {
  TempDir dir;
  ShadowFile file(dir.path("sync-shadow.json"));
  Shadow s1 = library_shadow(50);
  ASSERT_EQ(file.save(s1), std::nullopt);
  // This second save puts a line in the journal, so the damaged states below have an intact line
  // ahead of the broken one.
  s1.digests["Note/n1"] = "one";
  ASSERT_EQ(file.save(s1), std::nullopt);
  const OnDisk d1 = OnDisk::of(file);
  // The move takes along what ties the shadow to the file, so saving s2 is an append; a copy would
  // be written whole. s1 is then loaded afresh to hold the earlier state for comparison.
  Shadow s2 = std::move(s1);
  s1 = Shadow::load(file.path()).value();
  s2.digests["Note/n2"] = "two";
  s2.digests.erase("Note/n3");
  s2.token += 5;
  ASSERT_EQ(file.save(s2), std::nullopt);
  const OnDisk d2 = OnDisk::of(file);
  // The cuts below combine the first main file with pieces of the second journal, which makes
  // sense only if that save left the main file alone.
  ASSERT_EQ(d2.file, d1.file);
  // The next save writes the file whole.
  Shadow s3 = Shadow::load(file.path()).value();
  for (int i = 0; i < 500; ++i) s3.digests["Note/more" + std::to_string(i)] = "x";
  ASSERT_EQ(file.save(s3), std::nullopt);
  const OnDisk d3 = OnDisk::of(file);
  ASSERT_NE(d3.file, d2.file);
  const std::string tmp = dir.path("sync-shadow.json.tmp");

  struct Case {
    std::string what;
    OnDisk state;
    // Empty means that no temporary file is put down.
    std::string leftover_tmp;
    // Points at s1, s2 or s3 above, which must therefore stay unchanged until the loop over the
    // cases is done.
    const Shadow* expected;
  };
  std::vector<Case> cases;
  // An append cut at every byte: the line counts only when whole.
  for (std::size_t n = d1.journal.size(); n < d2.journal.size(); ++n) {
    // The first cut lacks the new line entirely, the last one lacks just its line break. Even that
    // last one reads as s1, because a line without its end is not counted.
    cases.push_back(
        {"journal cut at " + std::to_string(n), {d1.file, d2.journal.substr(0, n)}, "", &s1});
  }
  cases.push_back({"journal line whole", d2, "", &s2});
  std::string flipped = d2.journal;
  // The last byte is the line break, so this bit lies inside the line's text. Length and ending
  // stay right, but the text no longer matches the hash in front of it.
  flipped[flipped.size() - 3] ^= 1;
  cases.push_back({"last line damaged", {d1.file, flipped}, "", &s1});
  cases.push_back(
      {"zeros after the last line", {d2.file, d2.journal + std::string(64, '\0')}, "", &s2});
  // A crash can leave a file at its new length with zeros where the data had not yet reached the
  // disk. Such a tail must be ignored and the line before it kept.
  cases.push_back({"zeros in place of the last line",
                   {d2.file, d1.journal + std::string(d2.journal.size() - d1.journal.size(), '\0')},
                   "",
                   &s1});
  // Writing the file whole: the temporary file at any length, then the
  // rename, then the journal emptied.
  for (std::size_t n : {std::size_t{0}, d3.file.size() / 2, d3.file.size()}) {
    // Even a complete temporary file is not read: until the rename, the old file and its journal
    // are the saved state, hence s2.
    cases.push_back({"new file written to " + std::to_string(n), d2, d3.file.substr(0, n), &s2});
  }
  // The old journal's lines name the previous generation, so they must not be applied on top of
  // the new file, which already includes their changes.
  cases.push_back({"new file in place, old journal", {d3.file, d2.journal}, "", &s3});
  cases.push_back({"new file, journal emptied", d3, "", &s3});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what an earlier case may have left; removing a path that does not exist is no error.
    std::filesystem::remove(tmp);
    c.state.put(file);
    if (!c.leftover_tmp.empty()) TempDir::write_to(tmp, c.leftover_tmp);
    auto opened = ShadowFile::open(file.path());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_SAME_SHADOW(opened.value().shadow, *c.expected);
    // Restarted from that state: a change and a save, read back equal.
    Shadow again = std::move(opened.value().shadow);
    ShadowFile reopened = std::move(opened.value().file);
    again.digests["Note/after-restart"] = "r";
    again.token += 1;
    ASSERT_EQ(reopened.save(again), std::nullopt);
    // A second save checks that the journal is still in order after the first one following the
    // restart. Note/n10 is in all three shadows, so erasing it is a real change.
    again.digests.erase("Note/n10");
    ASSERT_EQ(reopened.save(again), std::nullopt);
    auto back = Shadow::load(file.path());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_SAME_SHADOW(back.value(), again);
  }
}

// A file as earlier versions wrote it, with no journal: read as it is,
// whatever journal lies beside it; the first save writes it whole with one.
TEST(ShadowFile, AFileOfAnEarlierVersionIsReadAndTakesAJournal) {
  TempDir dir;
  const std::string path = dir.path("sync-shadow.json");
  TempDir::write_to(path, R"({"token":12,"digests":{"Folder/a":"1","Note/b":"2"},)"
                          R"("seedBaseline":{"Folder/inbox":"q"},"seedBaselineTaken":true})");
  // Needed only to learn where the journal for this path lies.
  ShadowFile probe(path);
  // The main file names no generation, so no journal belongs to it. If this line were applied, the
  // token would read 99 instead of 12.
  TempDir::write_to(probe.journal_path().string(), "0000000000000000 {\"token\":99}\n");
  auto opened = ShadowFile::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error();
  Shadow s = std::move(opened.value().shadow);
  ShadowFile file = std::move(opened.value().file);
  EXPECT_EQ(s.token, 12);
  EXPECT_EQ(s.digests, (DigestMap{{"Folder/a", "1"}, {"Note/b", "2"}}));
  EXPECT_EQ(s.seed_baseline, (DigestMap{{"Folder/inbox", "q"}}));
  EXPECT_TRUE(s.seed_baseline_taken);

  // The shadow is unchanged since it was opened, yet this save writes, because the file has no
  // generation for a journal to refer to.
  ASSERT_EQ(file.save(s), std::nullopt);
  OnDisk migrated = OnDisk::of(file);
  EXPECT_NE(migrated.file.find(R"("journal":")"), std::string::npos);
  EXPECT_EQ(migrated.journal, "");
  EXPECT_EQ(Shadow::parse(migrated.file).value(), s);
  s.digests["Note/b"] = "3";
  ASSERT_EQ(file.save(s), std::nullopt);
  // Once the file has a generation, a small change goes to the journal and the main file stays as
  // it is.
  EXPECT_EQ(OnDisk::of(file).file, migrated.file);
  EXPECT_SAME_SHADOW(Shadow::load(path).value(), s);
}

// The journal taken away or replaced while the application runs: the next
// save finds it is not the one it wrote and writes the file whole.
TEST(ShadowFile, AJournalChangedByAnotherHandIsNotAppendedTo) {
  TempDir dir;
  ShadowFile file(dir.path("sync-shadow.json"));
  Shadow s = library_shadow(20);
  ASSERT_EQ(file.save(s), std::nullopt);
  s.digests["Note/n1"] = "1";
  ASSERT_EQ(file.save(s), std::nullopt);
  // The empty replacement has to come first, while the journal holds the line for Note/n1. After a
  // whole write the journal is empty anyway, so emptying it then would change nothing.
  for (const char* replacement : {"", "something else\n"}) {
    SCOPED_TRACE(replacement);
    TempDir::write_to(file.journal_path().string(), replacement);
    s.digests["Note/n2"] = replacement;
    ASSERT_EQ(file.save(s), std::nullopt);
    // An empty journal shows that the file was written whole; an append would have left its line
    // here.
    EXPECT_EQ(read_all(file.journal_path().string()), "");
    EXPECT_SAME_SHADOW(Shadow::load(file.path()).value(), s);
  }
  std::filesystem::remove(file.journal_path());
  s.digests["Note/n3"] = "3";
  ASSERT_EQ(file.save(s), std::nullopt);
  EXPECT_SAME_SHADOW(Shadow::load(file.path()).value(), s);
}

// A journal line with a good hash is still checked whole: one that is not
// a shadow's change ends the journal there, with nothing of it applied.
TEST(ShadowFile, AJournalLineThatIsNoChangeEndsTheJournal) {
  TempDir dir;
  ShadowFile file(dir.path("sync-shadow.json"));
  Shadow s = library_shadow(5);
  ASSERT_EQ(file.save(s), std::nullopt);
  const std::string text = read_all(file.path().string());
  // The file ends in the 16 characters of the generation, a quote and a brace, so the generation
  // starts 18 characters before the end.
  const std::string generation = text.substr(text.size() - 18, 16);
  const std::string good = R"({"journal":")" + generation +
                           R"(","token":1,"seedBaselineTaken":true,"digests":{"Note/x":"x"},)" +
                           R"("seedBaseline":{}})";
  const std::string later =
      R"({"journal":")" + generation +
      R"(","token":3,"seedBaselineTaken":true,"digests":{"Note/later":"l"},)" +
      R"("seedBaseline":{}})";
  // Builds a line as the reader expects it: the hash of the text as 16 hex digits padded with
  // zeros, a space, the text and a line break. The buffer has 17 bytes for the digits and the
  // terminating zero.
  auto line = [](const std::string& t) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(t)));
    return std::string(hex) + " " + t + "\n";
  };
  Shadow with_x = s;
  with_x.token = 1;
  with_x.digests["Note/x"] = "x";
  // In turn: a foreign generation, a token of the wrong type, a number among the digests, a
  // missing seedBaselineTaken, an array, and a cut object. Note/y stands before the bad Note/z, so
  // applying entries while reading would show. Unlike the main file, a line may not leave
  // seedBaselineTaken out.
  const std::string bad_lines[] = {
      R"({"journal":"other","token":2,"seedBaselineTaken":true,"digests":{},"seedBaseline":{}})",
      R"({"journal":")" + generation + R"(","token":"2","seedBaselineTaken":true,)" +
          R"("digests":{},"seedBaseline":{}})",
      R"({"journal":")" + generation + R"(","token":2,"seedBaselineTaken":true,)" +
          R"("digests":{"Note/y":"y","Note/z":3},"seedBaseline":{}})",
      R"({"journal":")" + generation + R"(","token":2,"digests":{},"seedBaseline":{}})",
      R"([1,2])",
      R"({"journal":)",
  };
  Shadow both = with_x;
  both.token = 3;
  both.digests["Note/later"] = "l";
  // First without a bad line, to prove that the later line is accepted by itself. Its absence in
  // the loop below is then due to the bad line before it.
  TempDir::write_to(file.journal_path().string(), line(good) + line(later));
  EXPECT_SAME_SHADOW(Shadow::load(file.path()).value(), both);
  for (const std::string& bad : bad_lines) {
    SCOPED_TRACE(bad);
    // Reading must stop at the bad line, not skip it: the later line is valid, but it was written
    // on top of a change that could not be read. The result is the shadow after the good line, and
    // the load still succeeds.
    TempDir::write_to(file.journal_path().string(), line(good) + line(bad) + line(later));
    auto back = Shadow::load(file.path());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_SAME_SHADOW(back.value(), with_x);
  }
}

}  // namespace
}  // namespace vexalune::sync
