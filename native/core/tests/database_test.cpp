/*
 * Checks opening a library file and what may go wrong with it: schema creation, stored versions,
 * unusable paths, stored preferences and libraries that cannot be written. Many tests open a
 * database, close it by leaving a scope, alter or inspect the file through a separate SQLite
 * connection or the file system, and open it again. Failures are told apart by their message
 * prefix, which names the layer they came from. The read-only tests change permission bits and
 * compare file contents before and after, so a stray write is noticed.
 */
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "test_support.h"

namespace vx::testing {
namespace {

// Joins the SQL text of the schema objects in name order, so two calls can be compared as strings.
// Rows without SQL, such as automatic indexes, are left out.
std::string schema_of(const std::filesystem::path& file) {
  return query_text(file,
                    "SELECT group_concat(type || ' ' || name || ': ' || sql, '\n') FROM (SELECT "
                    "* FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name)");
}

TEST(DatabaseOpenTest, FreshOpenCreatesDirectoriesSchemaAndVersion) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "a" / "b" / "vexalune.db";
  std::filesystem::path files = dir.path() / "c" / "attachments";
  {
    // The scope closes the connection before the file is inspected from outside. None of the
    // parent directories exist yet, so the open has to create them on both paths.
    Result<Database> db = Database::open(file, files);
    ASSERT_TRUE(db.ok()) << db.error().display();
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_TRUE(std::filesystem::is_directory(files));
  EXPECT_EQ(query_text(file,
                       "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                       "sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name)"),
            "attachments,folders,idx_notes_folder,note_attachments,note_search_blocks,note_search_"
            "delete,note_search_insert,note_search_pending,note_search_update,notes,schema_meta,"
            "settings");
  EXPECT_EQ(query_text(file, "SELECT value FROM schema_meta WHERE key = 'schema_version'"), "2");
  // A fresh schema is not yet marked as initialized; that row appears with mark_initialized(),
  // which is called further down.
  EXPECT_EQ(query_text(file, "SELECT value FROM schema_meta WHERE key = 'initialized'"), "<none>");
  // SQLite keeps the text of CREATE TABLE as it was written, so a change of spacing alone in the
  // schema code fails these comparisons.
  EXPECT_EQ(query_text(file, "SELECT sql FROM sqlite_master WHERE name = 'settings'"),
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  EXPECT_EQ(query_text(file, "SELECT sql FROM sqlite_master WHERE name = 'note_attachments'"),
            "CREATE TABLE note_attachments (\n"
            "                    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,\n"
            "                    attachment_id TEXT NOT NULL REFERENCES attachments(id) ON DELETE "
            "CASCADE,\n"
            "                    PRIMARY KEY (note_id, attachment_id)\n"
            "                )");
  // WAL mode is recorded in the file itself, so a separate connection sees it.
  EXPECT_EQ(query_text(file, "PRAGMA journal_mode"), "wal");

  std::string before = schema_of(file);
  {
    Result<Database> again = Database::open(file, files);
    ASSERT_TRUE(again.ok()) << again.error().display();
    ok(again->mark_initialized());
  }
  EXPECT_EQ(schema_of(file), before);
  EXPECT_EQ(query_text(file, "SELECT value FROM schema_meta WHERE key = 'initialized'"), "true");
}

TEST(DatabaseOpenTest, StoredVersionDecidesWhetherTheBatchRuns) {
  struct Case {
    std::string stored;  // SQL literal
    bool opens;
  };
  // Text that reads as a whole number above zero opens, a plus sign and a version higher than the
  // current 2 included. Zero, negatives, a lone sign, words, an empty string, a leading space and
  // a number too large for 64 bits all end in an SQLite error.
  const Case cases[] = {{"'2'", true},   {"'+7'", true},  {"'0'", false},
                        {"'-3'", false}, {"'+'", false},  {"'one'", false},
                        {"''", false},   {"' 1'", false}, {"'99999999999999999999'", false}};
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::path file = dir.path() / "v.db";
    { ASSERT_TRUE(Database::open(file, dir.path() / "att").ok()); }
    // The version is changed through a plain connection after the store has closed, and that
    // connection is closed too before the store opens the file again.
    sqlite3* conn = nullptr;
    sqlite3_open(file.c_str(), &conn);
    std::string sql =
        "UPDATE schema_meta SET value = " + c.stored + " WHERE key = 'schema_version'";
    ASSERT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(conn);
    std::string before = schema_of(file);

    Result<Database> db = Database::open(file, dir.path() / "att");
    EXPECT_EQ(db.ok(), c.opens) << c.stored;
    if (!db.ok()) {
      EXPECT_EQ(db.error().code, "persistence") << c.stored;
      EXPECT_EQ(db.error().message.rfind("SQLite error: ", 0), 0u) << db.error().message;
    }
    // A refused open must leave the tables exactly as they were, just as a successful one does.
    EXPECT_EQ(schema_of(file), before) << c.stored;
  }
}

TEST(DatabaseOpenTest, VersionStoredAsANumberFailsTheRead) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "v.db";
  sqlite3* conn = nullptr;
  sqlite3_open(file.c_str(), &conn);
  // The value column has no declared type here, so the 1 stays an integer; a TEXT column would
  // have turned it into the string '1' and hidden the case.
  sqlite3_exec(conn,
               "CREATE TABLE schema_meta (key TEXT PRIMARY KEY, value NOT NULL);"
               "INSERT INTO schema_meta VALUES ('schema_version', 1)",
               nullptr, nullptr, nullptr);
  sqlite3_close(conn);
  Result<Database> db = Database::open(file, dir.path() / "att");
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().message,
            "SQLite error: Invalid column type Integer at index: 0, name: value");
}

// The batch and its version row commit together: a batch that fails part-way
// leaves nothing behind, so the next open can still create the library.
TEST(DatabaseOpenTest, FailedBatchLeavesNoHalfSchema) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "v.db";
  {
    sqlite3* conn = nullptr;
    sqlite3_open(file.c_str(), &conn);
    // A table under a name the schema needs makes the batch fail part-way.
    sqlite3_exec(conn, "CREATE TABLE settings (x)", nullptr, nullptr, nullptr);
    sqlite3_close(conn);
  }
  Result<Database> db = Database::open(file, dir.path() / "att");
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().message, "SQLite error: table settings already exists");
  EXPECT_EQ(query_text(file, "SELECT count(*) FROM sqlite_master WHERE name = 'folders'"), "0");
  // The query itself needs schema_meta to exist, so that table outlives the failed batch; what
  // must be missing is the version row, which would make the next open skip the creation.
  EXPECT_EQ(query_text(file, "SELECT count(*) FROM schema_meta"), "0");
  {
    sqlite3* conn = nullptr;
    sqlite3_open(file.c_str(), &conn);
    sqlite3_exec(conn, "DROP TABLE settings", nullptr, nullptr, nullptr);
    sqlite3_close(conn);
  }
  EXPECT_TRUE(Database::open(file, dir.path() / "att").ok());
}

TEST(DatabaseOpenTest, UnusablePathsFailWithTheirLayer) {
  TempDir dir;
  // A regular file that is not a database: it blocks directory creation when used as a folder and
  // is rejected by SQLite when used as the library.
  std::ofstream(dir.path() / "blocker") << std::string(4096, 'x');
  struct Case {
    std::filesystem::path db;
    std::filesystem::path attachments;
    std::string prefix;
  };
  // The prefix shows which step failed: creating a directory gives an IO error, opening the file
  // an SQLite error. The explicit lengths keep the NUL bytes inside the paths.
  const Case cases[] = {
      {dir.path() / "blocker" / "v.db", dir.path() / "att", "IO error: "},
      {dir.path() / "ok.db", dir.path() / "blocker", "IO error: "},
      {dir.path() / "blocker", dir.path() / "att2", "SQLite error: "},
      {dir.path() / std::string("nul\0dir", 7) / "v.db", dir.path() / "att3", "IO error: "},
      {dir.path() / "ok2.db", dir.path() / std::string("nul\0att", 7), "IO error: "},
      {dir.path() / std::string("nul\0.db", 7), dir.path() / "att4", "SQLite error: "},
  };
  for (const Case& c : cases) {
    Result<Database> db = Database::open(c.db, c.attachments);
    ASSERT_FALSE(db.ok()) << c.db;
    EXPECT_EQ(db.error().code, "persistence");
    EXPECT_EQ(db.error().message.rfind(c.prefix, 0), 0u) << db.error().message;
  }
  // A NUL never shortens a path into one that is created instead.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nul"));
}

using PreferencesTest = StoreTest;

TEST_F(PreferencesTest, StoredCompactWithSortedKeysAndReadBack) {
  EXPECT_FALSE(ok(db().get_preferences()).has_value());
  // The keys are given out of order on purpose, so that the sorted text below proves the order
  // comes from the store.
  Json prefs = Json::parse(R"({"theme":"dark","paneWidths":{"sidebar":220,"list":330}})");
  ok(db().save_preferences(prefs));
  EXPECT_EQ(query_text(db_file(), "SELECT value FROM settings WHERE key = 'ui'"),
            R"({"paneWidths":{"list":330,"sidebar":220},"theme":"dark"})");
  EXPECT_EQ(ok(db().get_preferences()), prefs);

  // A stored JSON null must come back as a value, unlike the absent optional seen before anything
  // was saved.
  for (const Json& value : {Json(nullptr), Json(42), Json("x"), Json::array()}) {
    ok(db().save_preferences(value));
    std::optional<Json> back = ok(db().get_preferences());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
  }
}

TEST_F(PreferencesTest, UnreadableStoredValueIsAJsonError) {
  // The first two are text that fails to parse, the second one nested 300 levels deep. The third
  // contains the byte FF, which cannot occur in UTF-8, so it is refused as a persistence error
  // while the column is read, before any parsing.
  const std::string bad[] = {"'{not json'", "'" + std::string(300, '[') + "'",
                             "CAST(X'7B22FF227D' AS TEXT)"};
  for (const std::string& value : bad) {
    raw_sql("INSERT OR REPLACE INTO settings(key, value) VALUES ('ui', " + value + ")");
    Result<std::optional<Json>> r = db().get_preferences();
    ASSERT_FALSE(r.ok()) << value;
    EXPECT_EQ(r.error().code, value.rfind("CAST", 0) == 0 ? "persistence" : "validation");
    EXPECT_EQ(
        r.error().message.rfind(value.rfind("CAST", 0) == 0 ? "SQLite error: " : "JSON error: ", 0),
        0u)
        << r.error().message;
  }
  // A bad value does not lock the user out: saving replaces it without having to read it.
  ok(db().save_preferences(Json::object()));
  EXPECT_EQ(ok(db().get_preferences()), Json::object());
}

TEST_F(PreferencesTest, SavedPreferencesReadApartWithoutWaitingForAWriter) {
  EXPECT_FALSE(ok(Database::read_saved_preferences(db_file())).has_value());
  ok(db().save_preferences(Json::parse(R"({"theme":"dark"})")));
  EXPECT_EQ(ok(Database::read_saved_preferences(db_file())), Json::parse(R"({"theme":"dark"})"));

  // Another connection in the middle of a write: the last committed value, at once.
  sqlite3* writer = nullptr;
  // BEGIN IMMEDIATE takes the write lock and holds it over the read below. In WAL mode readers are
  // not blocked by a writer and see the last commit, so "dark" is expected and not the pending
  // "light".
  ASSERT_EQ(sqlite3_open(db_file().c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "BEGIN IMMEDIATE; UPDATE settings SET value = '{\"theme\":\"light\"}' "
                         "WHERE key = 'ui';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(ok(Database::read_saved_preferences(db_file())), Json::parse(R"({"theme":"dark"})"));
  // The lock has to be given up before raw_sql writes to the same table.
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);

  raw_sql("INSERT OR REPLACE INTO settings(key, value) VALUES ('ui', '{not json')");
  EXPECT_FALSE(Database::read_saved_preferences(db_file()).ok());
}

TEST(SavedPreferencesTest, MissingOrForeignFilesAreNeitherCreatedNorChanged) {
  TempDir dir;
  const std::filesystem::path missing = dir.path() / "none" / "vexalune.db";
  // A library that does not exist reads as no preferences rather than as an error, and even its
  // parent folder must not appear.
  EXPECT_FALSE(ok(Database::read_saved_preferences(missing)).has_value());
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));

  const std::filesystem::path foreign = dir.path() / "notes.txt";
  std::ofstream(foreign) << "not a database";
  EXPECT_FALSE(Database::read_saved_preferences(foreign).ok());
  std::ifstream in(foreign);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a database");
}

TEST(DescribeLocationTest, NamesBothPaths) {
  TempDir dir;
  Result<Database> db = Database::open(dir.path() / "lib.db", dir.path() / "files");
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(db->describe_location(), "SQLite database at " + (dir.path() / "lib.db").string() +
                                         " (attachments in " + (dir.path() / "files").string() +
                                         ")");
  // The byte FF is valid in a POSIX file name but not in UTF-8. The library opens under the real
  // name, while the description shows U+FFFD, the bytes EF BF BD, in its place.
  std::filesystem::path odd = dir.path() / "bad\xff";
  Result<Database> db2 = Database::open(odd / "lib.db", odd / "files");
  ASSERT_TRUE(db2.ok()) << db2.error().display();
  EXPECT_NE(db2->describe_location().find("bad\xEF\xBF\xBD/lib.db"), std::string::npos);
}

TEST_F(PreferencesTest, SchemaEnforcesReferences) {
  Folder f = make_folder("A");
  make_note(f.id, "n");
  sqlite3* conn = nullptr;
  sqlite3_open(db_file().c_str(), &conn);
  // SQLite applies foreign keys per connection and leaves them off by default, so without this the
  // delete of a folder that still holds a note would go through.
  sqlite3_exec(conn, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  std::string del = "DELETE FROM folders WHERE id = '" + f.id + "'";
  EXPECT_NE(sqlite3_exec(conn, del.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(conn,
                         "INSERT INTO notes VALUES ('x', 'missing', '', '{}', 1, '', 0, 0, 1, "
                         "NULL, NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(conn);
}

// Mode bits as the user set them count, even for a user the system lets
// write anyway (the suites may run as root).
TEST(ReadOnlyLibraryTest, OpensAsItIsWithItsReasonAndTheCommitsACrashLeftInTheLog) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path live = dir.path() / "live";
  auto folder_names = [](Database& db) {
    std::vector<std::string> names;
    for (const Folder& f : ok(db.list_folders())) names.push_back(f.name);
    return names;
  };
  auto bytes = [](const fs::path& p) {
    // A missing file gives an empty string here, which the checks below use to tell that there was
    // no log.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::path crashed = dir.path() / "crashed";
  const fs::path closed = dir.path() / "closed";
  {
    Result<Database> opened = Database::open(live / "vexalune.db", live / "attachments");
    ASSERT_TRUE(opened.ok());
    Database& db = opened.value();
    ok(db.seed_if_new(1000));
    ok(db.create_folder("Kept in the log", std::nullopt, 2000));
    // A copy taken while the connection is open: the folder is in the log only.
    fs::create_directories(crashed);
    // Copying the database and its log while the connection is open imitates a crash: the copy has
    // a commit that has not reached the main file, and no -shm file beside it.
    for (const char* name : {"vexalune.db", "vexalune.db-wal"}) {
      fs::copy_file(live / name, crashed / name);
    }
  }
  fs::create_directories(closed);
  // Copied after the scope has ended, since closing the last connection moves the log into the
  // main file; this copy is complete without one.
  fs::copy_file(live / "vexalune.db", closed / "vexalune.db");

  struct Case {
    fs::path dir;
    fs::path made_read_only;
    fs::perms perms;
    std::string reason;
  };
  const fs::perms r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms rx = r | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // Two ways of being unwritable: in the first the file is read-only inside a writable folder, in
  // the second the folder is read-only while the file's own bits allow writing. The reason has to
  // name the right one.
  const Case cases[] = {
      {crashed, crashed / "vexalune.db", r,
       "the file \"" + (crashed / "vexalune.db").string() + "\" is read-only"},
      {closed, closed, rx, "the folder \"" + closed.string() + "\" is read-only"},
  };
  for (const Case& c : cases) {
    const std::string before = bytes(c.dir / "vexalune.db");
    const std::string log = bytes(c.dir / "vexalune.db-wal");
    fs::permissions(c.made_read_only, c.perms);
    {
      Result<Database> opened = Database::open(c.dir / "vexalune.db", c.dir / "attachments");
      ASSERT_TRUE(opened.ok()) << opened.error().display();
      Database& db = opened.value();
      EXPECT_EQ(db.read_only(), std::optional<std::string>(c.reason));
      // On a library that was seeded before, seeding succeeds without writing, so callers can run
      // it on a read-only library too.
      ok(db.seed_if_new(3000));
      std::vector<std::string> names = folder_names(db);
      // The folder made by hand is one of the eleven, the other ten come from seeding. For the
      // crashed copy the count is right only if the log was read.
      EXPECT_EQ(names.size(), 11u);
      EXPECT_NE(std::find(names.begin(), names.end(), "Kept in the log"), names.end());
      EXPECT_EQ(ok(db.list_notes({})).size(), 6u);
      // Reads work as usual, but each kind of write must fail and leave nothing behind.
      NativeError refused = err(db.create_folder("Another", std::nullopt, 3000));
      EXPECT_EQ(refused.message, "SQLite error: attempt to write a readonly database");
      EXPECT_FALSE(db.save_preferences(Json::object()).ok());
      EXPECT_FALSE(db.add_attachment("a.png", "image/png", std::vector<uint8_t>{1}, {}, 1).ok());
    }
    // Write permission comes back before the comparison and the end of the test, because files in
    // a folder without it cannot be removed by an ordinary user.
    fs::permissions(c.made_read_only, fs::perms::owner_all);
    EXPECT_EQ(bytes(c.dir / "vexalune.db"), before);
    EXPECT_EQ(bytes(c.dir / "vexalune.db-wal"), log);
    // Nothing beside it: no attachments folder, no files of SQLite's own
    // unless a log was there to read.
    EXPECT_FALSE(fs::exists(c.dir / "attachments"));
    if (log.empty()) {
      EXPECT_FALSE(fs::exists(c.dir / "vexalune.db-shm"));
    }
  }
}

// A writable file whose attachments folder takes no file: said at the
// open, not at the first picture, and nothing is written.
TEST(ReadOnlyLibraryTest, AReadOnlyAttachmentsFolderOpensTheLibraryForReading) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path file = dir.path() / "vexalune.db";
  const fs::path attachments = dir.path() / "attachments";
  {
    Result<Database> opened = Database::open(file, attachments);
    ASSERT_TRUE(opened.ok());
    ok(opened.value().seed_if_new(1000));
  }
  // Maps the path of each regular file to its bytes, so one comparison finds files that were
  // added, removed or changed. Directories are skipped.
  auto contents = [&] {
    std::map<std::string, std::string> all;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      all[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  };
  const auto before = contents();
  // The same paths give no reason while the folder is writable, so the reason found below is due
  // to the permission change alone.
  EXPECT_EQ(Database::unwritable_reason(file, attachments), std::nullopt);
  fs::permissions(attachments, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string reason = "the folder \"" + attachments.string() + "\" is read-only";
  EXPECT_EQ(Database::unwritable_reason(file, attachments), std::optional<std::string>(reason));
  {
    Result<Database> opened = Database::open(file, attachments);
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    Database& db = opened.value();
    // The database file is still writable; the attachments folder by itself is enough to make the
    // whole library read-only, with the same reason that unwritable_reason gives.
    EXPECT_EQ(db.read_only(), std::optional<std::string>(reason));
    EXPECT_EQ(ok(db.list_notes({})).size(), 6u);
    EXPECT_FALSE(db.add_attachment("a.png", "image/png", std::vector<uint8_t>{1}, {}, 1).ok());
  }
  fs::permissions(attachments, fs::perms::owner_all);
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(Database::read_only_refusal(reason),
            "This library is read-only: " + reason + ". Changes cannot be saved.");
}

TEST(ReadOnlyLibraryTest, ALibraryThatCannotBeWrittenOrSeededIsRefusedWithItsReason) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path file = dir.path() / "vexalune.db";
  const std::string reason = "the file \"" + file.string() + "\" is read-only";
  // Empty, then a schema that was never seeded.
  std::ofstream{file};
  // An empty file has no schema to read, and the permission rules out creating one, so the open
  // itself must fail.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(err(Database::open(file, dir.path() / "attachments")).message,
            "The library cannot be opened: " + reason + ", and it holds no library yet");
  fs::permissions(file, fs::perms::owner_all);
  fs::remove(file);
  ASSERT_TRUE(Database::open(file, dir.path() / "attachments").ok());
  fs::permissions(file, fs::perms::owner_read);
  // With a schema in place the open succeeds, even though there are no notes; the refusal comes
  // from seed_if_new, which would have to write. Both stages give the same message.
  Result<Database> opened = Database::open(file, dir.path() / "attachments");
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  NativeError e = err(opened.value().seed_if_new(1000));
  EXPECT_EQ(e.code, "persistence");
  EXPECT_EQ(e.message, "The library cannot be opened: " + reason + ", and it holds no library yet");
  fs::permissions(file, fs::perms::owner_all);
  // A folder nobody may write with no library in it cannot get one.
  const fs::path empty = dir.path() / "empty";
  fs::create_directories(empty);
  fs::permissions(empty, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(err(Database::open(empty / "vexalune.db", empty / "attachments")).message,
            "The library cannot be opened: the folder \"" + empty.string() +
                "\" is read-only, and it holds no library yet");
  fs::permissions(empty, fs::perms::owner_all);
  // The failed open may leave neither a database file nor an attachments folder.
  EXPECT_TRUE(fs::is_empty(empty));
}

}  // namespace
}  // namespace vx::testing
