/*
 * Tests the database's record of which rows were written since it was last taken, and the stepwise
 * reading of notes and links. The fixture fills a small library and takes the record once, so each
 * test starts with nothing pending. The table test then writes, takes and compares case by case on
 * one database, so later cases see what earlier ones stored.
 */
#include <algorithm>
#include <functional>

#include "test_support.h"
#include "vx/sync.h"

namespace vx::testing {
namespace {

class WrittenRowsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    inbox = make_folder("Inbox");
    first = make_note(inbox.id, "First");
    second = make_note(inbox.id, "Second");
    const uint8_t bytes[] = {1, 2, 3};
    ok(db().add_attachment("a.png", "image/png", bytes, "att1", 1000));
    // The first take reports `all` instead of naming rows. Taking it here uses that up; otherwise
    // the first table case would fail its check that `all` is false.
    EXPECT_TRUE(ok(db().take_written_rows()).all);  // the record starts here
  }

  Folder inbox;
  Note first;
  Note second;
};

TEST_F(WrittenRowsTest, EachWriteNamesItsRows) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(Database&)> write;  // the note ids it must name
    bool folders;
    bool attachments;
  };
  const Case cases[] = {
      {"nothing", [](Database&) { return std::vector<std::string>{}; }, false, false},
      {"a save",
       [&](Database& d) {
         // Read again for its current revision, which the save has to carry.
         Note n = ok(d.get_note(first.id)).value();
         ok(d.save_note(SaveNoteInput{n.id, n.revision, "Saved", n.content}, 2000));
         return std::vector<std::string>{first.id};
       },
       false, false},
      {"a refused save",
       [&](Database& d) {
         // Revision 99 is not the note's, so the save is refused and must leave no id behind.
         EXPECT_FALSE(
             d.save_note(SaveNoteInput{first.id, 99, "No", paragraph_doc("x")}, 2000).ok());
         return std::vector<std::string>{};
       },
       false, false},
      {"a link only",
       [&](Database& d) {
         // A link counts as a write to its note; the attachments flag stays false because no
         // attachment row changed.
         ok(d.link_attachment(second.id, "att1"));
         return std::vector<std::string>{second.id};
       },
       false, false},
      {"a new note and a trashed one",
       [&](Database& d) {
         std::string id = ok(d.create_note(inbox.id, "New", paragraph_doc("n"), 2000)).id;
         ok(d.set_trashed(first.id, true, 2000));
         std::vector<std::string> ids{id, first.id};
         // The new id is generated, so its place relative to first.id is unknown, while the
         // comparison below depends on order.
         std::sort(ids.begin(), ids.end());
         return ids;
       },
       false, false},
      {"a folder",
       [&](Database& d) {
         ok(d.create_folder("Work", std::nullopt, 2000));
         return std::vector<std::string>{};
       },
       true, false},
      {"an attachment",
       [&](Database& d) {
         const uint8_t bytes[] = {4};
         ok(d.add_attachment("b.png", "image/png", bytes, "att2", 2000));
         return std::vector<std::string>{};
       },
       false, true},
      {"a remote note with a link",
       [&](Database& d) {
         RemoteNote r;
         r.id = "remote1";
         r.folder_id = inbox.id;
         r.title = "Remote";
         r.content = paragraph_doc("r");
         r.content_version = 1;
         r.updated_at = 5;
         r.attachment_ids = {"att1"};
         // The record names the note alone, although its link to att1 is written too.
         ok(d.apply_remote_note(r));
         return std::vector<std::string>{"remote1"};
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> want = c.write(db());
    WrittenRows got = ok(db().take_written_rows());
    EXPECT_FALSE(got.all);
    EXPECT_EQ(got.note_ids, want);
    EXPECT_EQ(got.folders, c.folders);
    EXPECT_EQ(got.attachments, c.attachments);
    // Taken once: the next call starts afresh.
    EXPECT_TRUE(ok(db().take_written_rows()).note_ids.empty());
  }
}

TEST_F(WrittenRowsTest, TheRecordFollowsTheConnectionWhenItMoves) {
  // The fixture's db_ is moved from here, so the rest of the test goes through `moved`.
  Database moved = std::move(*db_);
  Note n = ok(moved.get_note(second.id)).value();
  ok(moved.save_note(SaveNoteInput{n.id, n.revision, "Moved", n.content}, 2000));
  EXPECT_EQ(ok(moved.take_written_rows()).note_ids, std::vector<std::string>{second.id});
}

TEST_F(WrittenRowsTest, NotesAfterReadsTheLibraryInStepsWithTheLinksOfEachStep) {
  // Seven notes in id order, read two at a time, give steps of 2, 2, 2 and 1, then an empty one
  // that ends the loop. The links sit on all[2], the first note of the second step, and all[5],
  // the last of the third, so links_between must include both ends of its range.
  std::vector<std::string> all{first.id, second.id};
  for (int i = 0; i < 5; ++i) all.push_back(make_note(inbox.id, "More").id);
  std::sort(all.begin(), all.end());
  ok(db().link_attachment(all[2], "att1"));
  ok(db().link_attachment(all[5], "att1"));
  std::vector<std::string> seen;
  std::vector<std::string> linked;
  std::string after;
  for (;;) {
    std::vector<Note> step = ok(db().notes_after(after, 2));
    if (step.empty()) break;
    EXPECT_LE(step.size(), 2u);
    for (const Note& n : step) seen.push_back(n.id);
    for (const NoteAttachmentLink& l : ok(db().links_between(step.front().id, step.back().id))) {
      linked.push_back(l.note_id);
    }
    // The next step begins past this id; without the update the loop would read the same two notes
    // for ever.
    after = step.back().id;
  }
  EXPECT_EQ(seen, all);
  EXPECT_EQ(linked, (std::vector<std::string>{all[2], all[5]}));
}

}  // namespace
}  // namespace vx::testing
