/*
 * Exercises the seeding of a note library: what a fresh store receives, that a repeat run changes
 * nothing, that a failed run leaves no trace, and how rows with other ids are matched to the demo
 * ones. Tests call the store through its API and use raw SQL to reach table states they need
 * first. Comparing whole snapshots is the main way to prove that nothing changed. Times are passed
 * in as arguments, so expected timestamps can be exact.
 */
#include "test_support.h"

namespace vx::testing {
namespace {

constexpr int64_t kNow = 1'700'000'000'000;
// Milliseconds in a day, 24 * 60 * 60 * 1000, the same unit as kNow, so a note's age can be
// subtracted straight from it.
constexpr int64_t kDay = 86'400'000;

class DemoLibraryTest : public StoreTest {
 protected:
  // "Name(Child, Child) Name ..." for the tree under `parent`, in listing order.
  std::string tree(const std::vector<Folder>& folders,
                   const std::optional<std::string>& parent = std::nullopt) {
    std::string out;
    // Recurses on the id of each child. A leaf gives an empty inner string and so gets no
    // parentheses. A parent cycle reachable from `parent` would recurse without end, so this suits
    // well-formed trees only.
    for (const Folder* f : children_of(folders, parent)) {
      if (!out.empty()) out += " ";
      out += f->name;
      std::string inner = tree(folders, f->id);
      if (!inner.empty()) out += "(" + inner + ")";
    }
    return out;
  }

  // Pools folder and note ids and sorts them by bytes, so the result does not depend on listing
  // order and every "xseed-" id falls after the "seed-" ones. Attachments are left out.
  std::string ids_of(const LibrarySnapshot& snap) {
    std::vector<std::string> ids;
    for (const Folder& f : snap.folders) ids.push_back(f.id);
    for (const Note& n : snap.notes) ids.push_back(n.id);
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : " ") + id;
    return out;
  }

  // Gives every demo row the id "x" + its fixed id, as an older build would
  // have left them with random ones.
  void rekey_demo_rows() {
    // The referring columns get the same prefix as the ids they point to, so the links match again
    // once all three statements have run. The inbox is renamed too, to "xinbox".
    raw_sql(
        "UPDATE folders SET id = 'x' || id;"
        "UPDATE folders SET parent_id = 'x' || parent_id WHERE parent_id IS NOT NULL;"
        "UPDATE notes SET id = 'x' || id, folder_id = 'x' || folder_id;");
  }

  std::string flag() {
    sqlite3* conn = nullptr;
    sqlite3_open(db_file().c_str(), &conn);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(conn, "SELECT value FROM schema_meta WHERE key = 'initialized'", -1, &s,
                       nullptr);
    std::string out = "<none>";
    if (sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The column text belongs to the statement, so it has to be copied into `out` before this
    // call. Finalizing must also come before the close, which SQLite refuses while a statement is
    // open.
    sqlite3_finalize(s);
    sqlite3_close(conn);
    return out;
  }
};

TEST_F(DemoLibraryTest, ANewLibraryGetsTheDemoTreeNotesAndFlag) {
  EXPECT_FALSE(ok(db().initialized()));
  ok(db().seed_if_new(kNow));
  EXPECT_TRUE(ok(db().initialized()));
  EXPECT_EQ(flag(), "true");

  std::vector<Folder> folders = ok(db().list_folders());
  EXPECT_EQ(tree(folders),
            "Inbox Work(Product Design Engineering) Products(Vexalune Tessarine Ideas) Research");
  // The tree string starts at the top level and would miss a folder whose parent does not exist;
  // the count catches it. Ten is four top-level folders plus three under each of two.
  ASSERT_EQ(folders.size(), 10u);
  for (const Folder& f : folders) {
    EXPECT_EQ(f.created_at, kNow);
    EXPECT_EQ(f.updated_at, kNow);
    // Comparing optionals demands an unset role on the other folders, not merely a different one.
    EXPECT_EQ(f.protected_role,
              f.id == "inbox" ? std::optional<std::string>("inbox") : std::nullopt);
    EXPECT_TRUE(f.id == "inbox" || f.id.starts_with("seed-folder-")) << f.id;
  }

  LibraryCounts counts = ok(db().counts());
  EXPECT_EQ(counts.all, 6);
  EXPECT_EQ(counts.inbox, 1);
  EXPECT_EQ(counts.archive, 0);
  EXPECT_EQ(counts.trash, 0);

  NoteQuery newest_first{NoteScope::all(), std::nullopt, std::nullopt, {"updatedAt", "desc"}};
  std::vector<NoteSummary> list = ok(db().list_notes(newest_first));
  // Age in days of seed-note-1 to seed-note-6, newest first. The last entry puts note 6 at kNow -
  // 7 * kDay.
  const int64_t ages[] = {0, 1, 2, 3, 5, 7};
  // Must stop the test on a mismatch, because the loop below indexes `ages` by position in the
  // list.
  ASSERT_EQ(list.size(), 6u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, "seed-note-" + std::to_string(i + 1));
    EXPECT_EQ(list[i].updated_at, kNow - ages[i] * kDay);
    EXPECT_EQ(list[i].created_at, list[i].updated_at);
    EXPECT_EQ(list[i].revision, 1);
  }

  // ok() unwraps the result and the star unwraps the optional inside it, which is empty when no
  // note has the id.
  Note first = *ok(db().get_note("seed-note-1"));
  EXPECT_EQ(first.title, "Vexalune \xe2\x80\x94 a calmer place to think");
  EXPECT_EQ(first.folder_id, "seed-folder-vexalune");
  const std::string body =
      "Vexalune brings back the directness of a great desktop notebook: a real hierarchy, one "
      "clear list, and a generous page for writing.";
  EXPECT_EQ(first.plain_text, body);
  // Keys are expected in sorted order, "content" before "type". The body can be spliced in as it
  // is because it holds nothing that JSON would escape.
  EXPECT_EQ(dump_compact(first.content),
            R"({"content":[{"content":[{"text":")" + body +
                R"(","type":"text"}],"type":"paragraph"}],"type":"doc"})");
  EXPECT_EQ(ok(db().get_note("seed-note-4"))->folder_id, "inbox");
  EXPECT_TRUE(ok(db().snapshot()).attachments.empty());
}

TEST_F(DemoLibraryTest, ASecondInitialisationChangesNothing) {
  ok(db().seed_if_new(kNow));
  LibrarySnapshot before = ok(db().snapshot());
  // A later time is passed so that any row stamped again would differ from the first snapshot.
  ok(db().seed_if_new(kNow + kDay));
  EXPECT_EQ(ok(db().snapshot()), before);
}

TEST_F(DemoLibraryTest, AFailedSeedLeavesNeitherRowsNorFlag) {
  struct Case {
    std::string name;
    std::string setup;
    std::string message;
  };
  // The setups make the seed fail at different points: on a folder row, on the flag itself, and on
  // the inbox. In the last case 'TRUE' does not pass for 'true', so seeding is attempted and
  // collides with the existing inbox.
  const Case cases[] = {
      {"a demo id already taken",
       "INSERT INTO folders VALUES ('seed-folder-research', NULL, 'Mine', 0, 1, 1, NULL)",
       "SQLite error: UNIQUE constraint failed: folders.id"},
      {"the flag cannot be written",
       "CREATE TRIGGER refuse_flag BEFORE INSERT ON schema_meta WHEN NEW.key = 'initialized' "
       "BEGIN SELECT RAISE(ABORT, 'flag refused'); END",
       "SQLite error: flag refused"},
      {"a flag of another spelling on a seeded library",
       "INSERT INTO folders VALUES ('inbox', NULL, 'Inbox', 0, 1, 1, 'inbox');"
       "INSERT INTO schema_meta VALUES ('initialized', 'TRUE')",
       "SQLite error: UNIQUE constraint failed: folders.id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      // Opening once creates the tables that the setup SQL writes to. The scope ends this store's
      // life before the raw connection edits the file.
      Result<Database> fresh = Database::open(dir.path() / "v.db", dir.path() / "a");
      ASSERT_TRUE(fresh.ok());
    }
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "v.db").c_str(), &conn), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(conn, c.setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(conn);

    Result<Database> opened = Database::open(dir.path() / "v.db", dir.path() / "a");
    ASSERT_TRUE(opened.ok());
    Database lib = std::move(opened).value();
    // Taken after the second opening, so the comparison covers the seed call alone.
    LibrarySnapshot before = ok(lib.snapshot());
    // Compared with its earlier value and not with false, because the third case already starts
    // with a flag row.
    bool was_initialized = ok(lib.initialized());
    NativeError e = err(lib.seed_if_new(kNow));
    EXPECT_EQ(e.code, "persistence");
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(ok(lib.snapshot()), before);
    EXPECT_EQ(ok(lib.initialized()), was_initialized);
  }
}

TEST_F(DemoLibraryTest, UntouchedDemoRowsWithRandomIdsGetTheirFixedIds) {
  ok(db().seed_if_new(kNow));
  LibrarySnapshot seeded = ok(db().snapshot());
  rekey_demo_rows();
  // Shows that the renaming took hold; without it the snapshot match below would prove nothing.
  ASSERT_EQ(ok(db().get_note("seed-note-1")), std::nullopt);

  // The flag is already set, yet this run still restores the ids. Equality with the first snapshot
  // also shows that parent and folder links follow, and that the new time is stamped on no row.
  ok(db().seed_if_new(kNow + kDay));
  EXPECT_EQ(ok(db().snapshot()), seeded);
  // Once the fixed ids exist, the re-keying finds nothing more to do.
  ok(db().seed_if_new(kNow + 2 * kDay));
  EXPECT_EQ(ok(db().snapshot()), seeded);
}

TEST_F(DemoLibraryTest, RowsChangedSinceTheSeedKeepTheirIds) {
  ok(db().seed_if_new(kNow));
  rekey_demo_rows();
  // Research renamed once, a saved note, a note with an image, an archived note.
  raw_sql(
      "UPDATE folders SET updated_at = updated_at + 1 WHERE id = 'xseed-folder-research';"
      "UPDATE notes SET revision = 2 WHERE id = 'xseed-note-2';"
      "UPDATE notes SET archived_at = 5 WHERE id = 'xseed-note-4';"
      "INSERT INTO attachments VALUES ('pic', 'p.png', 'image/png', 0, 'attachments/pic', 1, NULL);"
      "INSERT INTO note_attachments VALUES ('xseed-note-5', 'pic');");
  ok(db().seed_if_new(kNow + kDay));
  // Each edit spoils one sign of an untouched row: equal created and updated times, revision 1, no
  // archive time, no attachment. Note 6 has no edit of its own but sits in Research, whose id did
  // not change either.
  EXPECT_EQ(ids_of(ok(db().snapshot())),
            "inbox seed-folder-design seed-folder-engineering seed-folder-ideas "
            "seed-folder-product seed-folder-products seed-folder-tessarine seed-folder-vexalune "
            "seed-folder-work seed-note-1 seed-note-3 xseed-folder-research xseed-note-2 "
            "xseed-note-4 xseed-note-5 xseed-note-6");
  EXPECT_EQ(ok(db().list_links()), (std::vector<NoteAttachmentLink>{{"xseed-note-5", "pic"}}));
  // Notes follow their re-keyed folders.
  EXPECT_EQ(ok(db().get_note("xseed-note-2"))->folder_id, "seed-folder-design");
  EXPECT_EQ(ok(db().get_note("xseed-note-4"))->folder_id, "inbox");
  EXPECT_EQ(ok(db().get_note("xseed-note-6"))->folder_id, "xseed-folder-research");
}

TEST_F(DemoLibraryTest, AUsersOwnUntouchedFolderIsTakenForAMissingDemoFolder) {
  raw_sql(
      "INSERT INTO schema_meta VALUES ('initialized', 'true');"
      "INSERT INTO folders VALUES ('mine', NULL, 'Work', 4, 50, 50, NULL);"
      "INSERT INTO folders VALUES ('sub', 'mine', 'Design', 0, 60, 60, NULL);"
      "INSERT INTO folders VALUES ('changed', NULL, 'Research', 0, 60, 61, NULL);"
      "INSERT INTO folders VALUES ('nested', 'sub', 'Products', 0, 60, 60, NULL);");
  // "mine" and "sub" match by name and place in the tree and have equal times, so they take the
  // fixed ids, whatever their order value. "changed" has times 60 and 61 and is left alone.
  // "nested" is called Products but lies under Design and not at the top level, so it keeps its id
  // while its parent link follows.
  ok(db().seed_if_new(kNow));
  std::vector<Folder> folders = ok(db().list_folders());
  std::vector<std::pair<std::string, std::optional<std::string>>> got;
  for (const Folder& f : folders) got.emplace_back(f.id, f.parent_id);
  std::sort(got.begin(), got.end());
  using P = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(got, (std::vector<P>{{"changed", std::nullopt},
                                 {"nested", "seed-folder-design"},
                                 {"seed-folder-design", "seed-folder-work"},
                                 {"seed-folder-work", std::nullopt}}));
  // Nothing missing is created again.
  EXPECT_TRUE(ok(db().all_notes()).empty());
}

}  // namespace
}  // namespace vx::testing
