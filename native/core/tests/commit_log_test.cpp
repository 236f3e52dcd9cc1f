/*
 * Checks the record of recent writes that lets a caller ask which notes changed since a count it
 * remembers. The tests take change_count(), write through the database, then pass the old count to
 * notes_written_since(). The answer holds the new count, whether folders were written, and the
 * notes as they are now, or no note list when the log cannot tell. The log is bounded in commits
 * and in notes, belongs to one open connection, and must leave out writes that were rolled back.
 */
#include "db/commit_log.h"

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "vx/sync.h"

namespace vx::testing {
namespace {

// Starts each test with one folder and two notes. The base set-up runs first because these rows
// are made through the store; the tests take their starting count afterwards, so the rows stay out
// of the answers.
class CommitLogTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    inbox = make_folder("Inbox");
    first = make_note(inbox.id, "First", "one");
    second = make_note(inbox.id, "Second", "two");
  }

  // The ids of the notes named since `count`, in their order; the answer
  // must be known.
  std::vector<std::string> ids_since(int64_t count) {
    NotesSince since = ok(db().notes_written_since(count));
    EXPECT_EQ(since.count, db().change_count());
    EXPECT_TRUE(since.notes.has_value());
    std::vector<std::string> ids;
    // The check above does not stop the test, so value_or supplies an empty list rather than
    // reading an absent one.
    for (const Note& n : since.notes.value_or(std::vector<Note>{})) ids.push_back(n.id);
    return ids;
  }

  // False means the log cannot answer and the caller has to reload; a known answer with no notes
  // in it gives true.
  bool known_since(int64_t count) { return ok(db().notes_written_since(count)).notes.has_value(); }

  Note stored(const std::string& id) { return ok(db().get_note(id)).value(); }

  Folder inbox;
  // A copy from set-up time. Its revision goes stale with the first save, which is why the saves
  // below take the revision from stored().
  Note first;
  Note second;
};

TEST_F(CommitLogTest, NamesEachNoteWrittenSinceACountOnceAsItIsNow) {
  struct Case {
    const char* what;
    // The writes; answers the notes they must name, in row order.
    std::function<std::vector<std::string>(Database&)> write;
    bool folders;
  };
  // The cases run in turn on one database, so each starts from what the earlier ones left, and the
  // count is taken afresh before each write.
  const Case cases[] = {
      {"nothing", [](Database&) { return std::vector<std::string>{}; }, false},
      {"one save",
       [&](Database& d) {
         ok(d.save_note({first.id, stored(first.id).revision, "Saved", paragraph_doc("x")}, 2000));
         return std::vector<std::string>{first.id};
       },
       false},
      {"two saves of one note and a trash of the other",
       [&](Database& d) {
         // The second note is written before the first, yet the expected list starts with the
         // first: the order is that of the rows, not of the writes. The two saves must also yield
         // a single entry.
         ok(d.set_trashed(second.id, true, 2000));
         for (const char* title : {"A", "B"}) {
           ok(d.save_note({first.id, stored(first.id).revision, title, paragraph_doc(title)},
                          2001));
         }
         return std::vector<std::string>{first.id, second.id};
       },
       false},
      {"a new note, an archive and a move",
       [&](Database& d) {
         Folder work = ok(d.create_folder("Work", std::nullopt, 2000));
         std::string id = ok(d.create_note(inbox.id, "New", paragraph_doc("n"), 2000)).id;
         ok(d.set_archived(first.id, true, 2000));
         ok(d.move_note(second.id, work.id, 2000));
         return std::vector<std::string>{first.id, second.id, id};
       },
       true},
      {"a folder only",
       [](Database& d) {
         ok(d.create_folder("Home", std::nullopt, 2000));
         return std::vector<std::string>{};
       },
       true},
      {"an attachment and a preference",
       [&](Database& d) {
         const uint8_t bytes[] = {1};
         ok(d.add_attachment("a.png", "image/png", bytes, std::nullopt, 2000));
         ok(d.save_preferences(Json{{"theme", "dark"}}));
         return std::vector<std::string>{};
       },
       false},
      {"a sync apply of a few notes",
       [&](Database& d) {
         std::vector<std::string> ids;
         for (const char* id : {"remote1", "remote2"}) {
           RemoteNote r;
           r.id = id;
           r.folder_id = inbox.id;
           r.title = id;
           r.content = paragraph_doc(id);
           r.updated_at = 5;
           ok(d.apply_remote_note(r));
           ids.push_back(id);
         }
         return ids;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = db().change_count();
    const std::vector<std::string> want = c.write(db());
    NotesSince since = ok(db().notes_written_since(before));
    EXPECT_EQ(since.count, db().change_count());
    EXPECT_EQ(since.folders, c.folders);
    ASSERT_TRUE(since.notes.has_value());
    std::vector<std::string> got;
    for (const Note& n : *since.notes) {
      got.push_back(n.id);
      // The answer carries the current row rather than the state at the time of the logged write.
      EXPECT_EQ(n, stored(n.id));
    }
    EXPECT_EQ(got, want);
    // Nothing since now.
    EXPECT_EQ(ids_since(db().change_count()), std::vector<std::string>{});
  }
  // The trash set in the third case must outlast the later move of the same note.
  EXPECT_TRUE(stored(second.id).trashed_at.has_value());
}

TEST_F(CommitLogTest, ACountItCannotAnswerForIsUnknown) {
  const int64_t start = db().change_count();
  // A count ahead of the store's.
  EXPECT_FALSE(known_since(start + 1));
  // More commits than are kept: the oldest counts fall out.
  for (std::size_t i = 0; i <= detail::CommitLog::kMaxCommits; ++i) {
    ok(db().save_note(
        {first.id, stored(first.id).revision, "T" + std::to_string(i), paragraph_doc("t")}, 2000));
  }
  EXPECT_FALSE(known_since(start));
  EXPECT_EQ(ids_since(start + 1), std::vector<std::string>{first.id});
}

TEST_F(CommitLogTest, AWriteOfTooManyNotesIsUnknownUntilItIsPassed) {
  PortableLibrary lib;
  lib.folders.push_back(Folder{"f", std::nullopt, "Imported", 0, 1, 1, std::nullopt});
  // Runs to the limit inclusive, so the single import writes one note too many.
  for (std::size_t i = 0; i <= detail::CommitLog::kMaxNotes; ++i) {
    Note n;
    n.id = "n" + std::to_string(i);
    n.folder_id = "f";
    n.title = "imported";
    n.content = paragraph_doc("body");
    lib.notes.push_back(std::move(n));
  }
  const int64_t before = db().change_count();
  ok(db().import_library(lib, 2000));
  const int64_t after = db().change_count();
  EXPECT_FALSE(known_since(before));
  ok(db().set_trashed(first.id, true, 2001));
  // A small later write must not make the old count answerable again, as the oversized import
  // still lies between; a count taken after the import works.
  EXPECT_FALSE(known_since(before));
  EXPECT_EQ(ids_since(after), std::vector<std::string>{first.id});
  // So do writes of many notes one at a time, once together over the limit.
  const int64_t each = db().change_count();
  // Exactly kMaxNotes different notes still fit, and as each is created by its own write, that
  // many commits must fit as well. The save of another note then goes over the limit.
  for (std::size_t i = 0; i < detail::CommitLog::kMaxNotes; ++i) {
    ok(db().create_note(inbox.id, "Many", paragraph_doc("m"), 2002));
  }
  EXPECT_TRUE(known_since(each));
  ok(db().save_note({second.id, stored(second.id).revision, "More", paragraph_doc("x")}, 2003));
  EXPECT_FALSE(known_since(each));
}

TEST_F(CommitLogTest, ARolledBackWriteIsNotLogged) {
  // The trigger fires after the update, so the row has already changed inside the statement when
  // the abort undoes it.
  raw_sql(
      "CREATE TRIGGER refuse AFTER UPDATE ON notes WHEN NEW.title = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const int64_t before = db().change_count();
  EXPECT_FALSE(
      db().save_note({first.id, stored(first.id).revision, "refused", paragraph_doc("r")}, 2000)
          .ok());
  EXPECT_EQ(db().change_count(), before);
  EXPECT_EQ(ids_since(before), std::vector<std::string>{});
  // The next successful write must name its own note alone; an entry left pending by the refused
  // save would show up here.
  ok(db().save_note({second.id, stored(second.id).revision, "Kept", paragraph_doc("k")}, 2001));
  EXPECT_EQ(ids_since(before), std::vector<std::string>{second.id});
}

TEST_F(CommitLogTest, ACountFromBeforeAReopenIsUnknown) {
  ok(db().save_note({first.id, stored(first.id).revision, "Saved", paragraph_doc("x")}, 2000));
  const int64_t old_count = db().change_count();
  const int64_t old_before = old_count - 1;
  // The old connection is closed before the file is opened again, so the log starts empty.
  db_.reset();
  Result<Database> opened = Database::open(db_file(), attachments());
  ASSERT_TRUE(opened.ok());
  db_.emplace(std::move(opened).value());
  // A count equal to the current one can be answered, so this also needs the reopened store to
  // count from a different number than the old one ended on.
  EXPECT_FALSE(known_since(old_count));
  EXPECT_FALSE(known_since(old_before));
  const int64_t now = db().change_count();
  EXPECT_EQ(ids_since(now), std::vector<std::string>{});
  ok(db().set_trashed(second.id, true, 2001));
  EXPECT_EQ(ids_since(now), std::vector<std::string>{second.id});
}

TEST_F(CommitLogTest, TheLogFollowsTheConnectionWhenItMoves) {
  const int64_t before = db().change_count();
  // From here on the calls go through the new object, which must carry on the same count and log;
  // db_ holds a moved-from database.
  Database moved = std::move(*db_);
  ok(moved.set_archived(first.id, true, 2000));
  NotesSince since = ok(moved.notes_written_since(before));
  ASSERT_TRUE(since.notes.has_value());
  ASSERT_EQ(since.notes->size(), 1u);
  EXPECT_EQ(since.notes->front().id, first.id);
  EXPECT_EQ(since.count, before + 1);
}

}  // namespace
}  // namespace vx::testing
