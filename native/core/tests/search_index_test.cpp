#include "db/search_index.h"

#include <random>

#include "test_support.h"
#include "text/lower_case.h"
#include "vx/sync.h"
#include "vx/utf8.h"

namespace vx::testing {
namespace {

// SQL run on a second connection with triggers off: a write the index is
// never told about, as an outside tool could make.
void unrecorded_sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &conn), SQLITE_OK);
  int off = 0;
  sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
  ASSERT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(conn);
  sqlite3_close(conn);
}

NoteQuery search_all(const std::string& term) {
  return {NoteScope::all(), term, std::string("all"), {"updatedAt", "desc"}};
}

class SearchIndexTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    inbox_ = make_folder("Inbox").id;
  }

  std::string pending() {
    return query_text(db_file(), "SELECT count(*) FROM note_search_pending");
  }

  // The ids a search lists, in order.
  std::string found(const std::string& term) {
    std::string out;
    for (const NoteSummary& s : ok(db().list_notes(search_all(term)))) {
      out += (out.empty() ? "" : " ") + s.id;
    }
    return out;
  }

  // The same search by the substring rule over every note, in the order
  // the store lists (newest first, then id).
  std::string by_rule(const std::string& term) {
    std::string needle(utf8::trim(lower_case(term)));
    std::vector<Note> notes = ok(db().all_notes());
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
      return a.updated_at != b.updated_at ? a.updated_at > b.updated_at : a.id > b.id;
    });
    std::string out;
    for (const Note& n : notes) {
      if (n.archived_at || n.trashed_at) continue;
      std::string hay = lower_case(n.title) + "\n" + lower_case(n.plain_text);
      if (hay.find(needle) != std::string::npos) out += (out.empty() ? "" : " ") + n.id;
    }
    return out;
  }

  // Reopens the library, as the next start of the application does.
  void reopen() {
    db_.reset();
    Result<Database> opened = Database::open(db_file(), attachments());
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    db_.emplace(std::move(opened).value());
  }

  std::string inbox_;
};

TEST_F(SearchIndexTest, TermsFindExactlyWhatTheSubstringRuleFinds) {
  struct Row {
    std::string title, body;
  };
  const Row rows[] = {
      {"Straße plan", "Größe und Maß"},
      {"ΣΟΦΟΣ", "ΟΔΟΣ ΚΑΙ ΝΟΜΟΣ"},
      {"İstanbul trip", "DİYARBAKIR"},
      {"Budget 100%", "under_score and 'quoted' \"double\""},
      {"Title ends here", "body starts here"},
      {"a", "b"},
      {"émoji 😀 note", "mixed ÉCOLE école"},
      {"", "only a body with percent % sign"},
  };
  int64_t t = 1000;
  for (const Row& r : rows) {
    make_note(inbox_, r.title, r.body, ++t);
  }
  ASSERT_EQ(pending(), "0");
  const std::string terms[] = {// Short terms scan.
                               "a", "ß", "%", "_", "b", "Σ",
                               // Unicode case: final sigma, dotted I, sharp s, accents.
                               "σοφος", "σοφοσ", "ΟΔΟΣ", "οδος", "i̇stanbul", "istanbul", "STRASSE",
                               "straße", "MASS", "maß", "école", "ÉCOLE", "😀 note",
                               // LIKE and quoting characters are plain characters here.
                               "100%", "0%", "%", "under_score", "r_s", "'quoted'", "\"double\"",
                               "% sign", "%%",
                               // Across title and body: the two are joined by a line feed.
                               "here\nbody", "ends here\nbody starts", "here body", "a\nb",
                               // Surrounding white space is trimmed, inner kept.
                               "  plan  ", "starts  here", "nothing like this", "zzz"};
  for (const std::string& term : terms) {
    EXPECT_EQ(found(term), by_rule(term)) << "term: " << term;
  }
  EXPECT_NE(found("ends here\nbody starts"), "");
  EXPECT_EQ(found("here body"), "");
}

// Every piece of every note's text finds that note: the index never drops
// a match, whatever the bytes of the term.
TEST_F(SearchIndexTest, EveryPieceOfANoteFindsIt) {
  std::mt19937 rng(7);
  const std::string words[] = {"alpha", "Beta",    "γάμμα",    "DELTA", "ünïcode", "x_y",
                               "50%",   "quote'd", "tab\tbed", "Ωmega", "ﬁne",     "naïve"};
  std::vector<Note> notes;
  for (int i = 0; i < 40; ++i) {
    std::string title, body;
    for (int w = 0; w < 3; ++w) title += words[rng() % std::size(words)] + " ";
    for (int w = 0; w < 12; ++w) body += words[rng() % std::size(words)] + " ";
    notes.push_back(make_note(inbox_, title, body, 1000 + i));
  }
  for (const Note& n : notes) {
    std::string hay = lower_case(n.title) + "\n" + lower_case(n.plain_text);
    for (int k = 0; k < 6; ++k) {
      std::size_t from = rng() % hay.size();
      std::size_t length = 3 + rng() % 10;
      while (from > 0 && (static_cast<unsigned char>(hay[from]) & 0xC0) == 0x80) --from;
      std::size_t to = std::min(hay.size(), from + length);
      while (to < hay.size() && (static_cast<unsigned char>(hay[to]) & 0xC0) == 0x80) ++to;
      std::string term = hay.substr(from, to - from);
      if (utf8::trim(term).size() != term.size()) continue;
      std::string listed = found(term);
      EXPECT_NE(listed.find(n.id), std::string::npos) << "term: " << term;
      EXPECT_EQ(listed, by_rule(term)) << "term: " << term;
    }
  }
}

TEST_F(SearchIndexTest, EveryWritePathKeepsTheIndexInStepInItsTransaction) {
  Folder other = make_folder("Other");
  Note a = make_note(inbox_, "first", "alpha body", 1000);
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("alpha"), a.id);

  ok(db().save_note({a.id, a.revision, "renamed", paragraph_doc("bravo text")}, 2000));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("alpha"), "");
  EXPECT_EQ(found("bravo"), a.id);
  EXPECT_EQ(found("renamed"), a.id);

  Note copy = ok(db().duplicate_note(a.id, 3000));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("bravo"), copy.id + " " + a.id);

  ok(db().move_note(copy.id, other.id, 4000));
  ok(db().set_archived(a.id, true, 5000));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("bravo"), copy.id);
  ok(db().set_archived(a.id, false, 6000));
  ok(db().set_trashed(copy.id, true, 7000));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("bravo"), a.id);

  RemoteNote remote{
      "remote-1",   inbox_,       "From peer", paragraph_doc("charlie words"), 1, 1, 8000,
      std::nullopt, std::nullopt, {}};
  ok(db().apply_remote_note(remote));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("charlie"), "remote-1");
  remote.content = paragraph_doc("delta words");
  ok(db().apply_remote_note(remote));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("charlie"), "");
  EXPECT_EQ(found("delta"), "remote-1");

  PortableLibrary library;
  library.folders.push_back(Folder{"f1", std::nullopt, "Imported", 0, 1, 1, std::nullopt});
  Note imported;
  imported.id = "n1";
  imported.folder_id = "f1";
  imported.title = "Imported echo";
  imported.content = paragraph_doc("foxtrot inside");
  imported.revision = 1;
  library.notes.push_back(imported);
  ImportReport report = ok(db().import_library(library, 9000));
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("foxtrot"), report.id_map.at("n1"));
  EXPECT_EQ(found("echo"), report.id_map.at("n1"));

  // What was indexed is what a fresh open finds, without any rebuild.
  std::string before = found("words") + "|" + found("o");
  reopen();
  EXPECT_EQ(found("words") + "|" + found("o"), before);
}

TEST_F(SearchIndexTest, TheDemoLibraryIsIndexedWithItsRows) {
  TempDir dir;
  Result<Database> opened = Database::open(dir.path() / "v.db", dir.path() / "att");
  ASSERT_TRUE(opened.ok());
  Database fresh = std::move(opened).value();
  ok(fresh.seed_if_new(5000));
  EXPECT_EQ(query_text(dir.path() / "v.db", "SELECT count(*) FROM note_search_pending"), "0");
  std::vector<Note> notes = ok(fresh.all_notes());
  ASSERT_FALSE(notes.empty());
  for (const Note& n : notes) {
    if (n.archived_at || n.trashed_at || n.title.size() < 3) continue;
    std::vector<NoteSummary> hits = ok(fresh.list_notes(search_all(n.title)));
    bool listed =
        std::any_of(hits.begin(), hits.end(), [&](const NoteSummary& s) { return s.id == n.id; });
    EXPECT_TRUE(listed) << n.title;
  }
}

// Rows written by another connection are found before any write of this
// store has folded them in, and the next write folds them.
TEST_F(SearchIndexTest, WritesOfOtherConnectionsAreFoundAtOnce) {
  Note a = make_note(inbox_, "mine", "golf", 1000);
  raw_sql("INSERT INTO notes VALUES ('outside', '" + inbox_ +
          "', 'hotel', '{\"type\":\"doc\"}', 1, 'india', 1, 2000, 1, NULL, NULL)");
  raw_sql("UPDATE notes SET plain_text = 'juliet' WHERE id = '" + a.id + "'");
  EXPECT_EQ(pending(), "2");
  EXPECT_EQ(found("india"), "outside");
  EXPECT_EQ(found("juliet"), a.id);
  EXPECT_EQ(found("golf"), "");
  raw_sql("DELETE FROM notes WHERE id = 'outside'");
  EXPECT_EQ(found("india"), "");
  make_note(inbox_, "later", "", 3000);
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(found("juliet"), a.id);
  EXPECT_EQ(found("hotel"), "");
}

// A note whose content does not parse fails every listing, searched or not,
// as long as it is there: the index keeps such rows in every reading.
TEST_F(SearchIndexTest, UnreadableContentFailsSearchesThatDoNotMatchIt) {
  Note a = make_note(inbox_, "kilo", "lima", 1000);
  Note bad = make_note(inbox_, "mike", "november", 2000);
  raw_sql("UPDATE notes SET content_json = '{' WHERE id = '" + bad.id + "'");
  for (int folded = 0; folded < 2; ++folded) {
    for (const char* term : {"lima", "l", "", "november"}) {
      NativeError e = err(db().list_notes(search_all(term)));
      EXPECT_EQ(e.message.rfind("Note " + bad.id + " has unreadable stored content", 0), 0u)
          << e.message;
    }
    NativeError e = err(db().counts());
    EXPECT_EQ(e.message.rfind("Note " + bad.id, 0), 0u);
    // A write of this store folds the row in; it keeps failing the same way.
    make_note(inbox_, "oscar", "", 3000 + folded);
    EXPECT_EQ(pending(), "0");
  }
  ok(db().save_note({bad.id, bad.revision, "mike", paragraph_doc("papa")}, 5000));
  EXPECT_EQ(found("lima"), a.id);
  EXPECT_EQ(found("papa"), bad.id);
}

// A row the index has not vouched for is read whole, with every check, by
// the readings that skip the stored content of the others: the same errors
// as a full read, before and after a write of this store takes the row in.
TEST_F(SearchIndexTest, RowsTheIndexCannotVouchForAreCheckedWhole) {
  struct Case {
    std::string damage;  // SET clause for the damaged note
    std::string error;
  };
  const Case cases[] = {
      {"title = CAST(x'6869ff' AS TEXT)",
       "SQLite error: Invalid UTF-8 text at index: 2, name: title"},
      {"content_json = CAST(x'7b22ff227d' AS TEXT)",
       "SQLite error: Invalid UTF-8 text at index: 3, name: content_json"},
      {"content_json = x'7b7d'",
       "SQLite error: Invalid column type Blob at index: 3, name: content_json"},
      {"plain_text = x'00'",
       "SQLite error: Invalid column type Blob at index: 5, name: plain_text"},
  };
  // Without padding the term's candidates are most rows, read in one pass;
  // with it they are few, each read by its rowid.
  for (int padding : {0, 12})
    for (const Case& c : cases) {
      for (int i = 0; i < padding; ++i) make_note(inbox_, "zulu", "", 500 + i);
      make_note(inbox_, "alpha", "bravo", 1000);
      Note bad = make_note(inbox_, "charlie", "delta", 2000);
      raw_sql("UPDATE notes SET " + c.damage + " WHERE id = '" + bad.id + "'");
      for (int folded = 0; folded < 2; ++folded) {
        for (const char* term : {"", "b", "bravo"}) {
          EXPECT_EQ(err(db().list_notes(search_all(term))).message, c.error)
              << c.damage << " / " << term;
        }
        EXPECT_EQ(err(db().counts()).message, c.error) << c.damage;
        EXPECT_EQ(err(db().all_notes()).message, c.error) << c.damage;
        make_note(inbox_, "echo", "", 3000 + folded);
        EXPECT_EQ(pending(), "0");
      }
      raw_sql("DELETE FROM notes");
    }
}

TEST_F(SearchIndexTest, AnIndexThatCannotBeTrustedIsRebuiltAtOpen) {
  struct Case {
    std::string name;
    std::string damage;  // run with triggers off
  };
  const Case cases[] = {
      {"format row missing", "DELETE FROM schema_meta WHERE key = 'search_index'"},
      {"format row of other rules",
       "UPDATE schema_meta SET value = 'trigram-9' WHERE key = 'search_index'"},
      {"a trigger dropped", "DROP TRIGGER note_search_update"},
      {"the blocks dropped", "DROP TABLE note_search_blocks"},
      {"a block cut short", "UPDATE note_search_blocks SET signatures = x'00ff'"},
      {"a block of text", "UPDATE note_search_blocks SET signatures = 'text'"},
  };
  for (const Case& c : cases) {
    Note n = make_note(inbox_, "quebec", "romeo", 1000);
    // A change the index never heard of, then the damage.
    unrecorded_sql(db_file(), "UPDATE notes SET plain_text = 'sierra' WHERE id = '" + n.id + "'");
    if (c.name.rfind("a block", 0) == 0) {
      // While open, a damaged block makes its notes candidates of every search.
      unrecorded_sql(db_file(), c.damage);
      EXPECT_EQ(found("sierra"), n.id) << c.name;
    }
    db_.reset();
    unrecorded_sql(db_file(), c.damage);
    reopen();
    EXPECT_EQ(found("sierra"), n.id) << c.name;
    EXPECT_EQ(found("romeo"), "") << c.name;
    EXPECT_EQ(query_text(db_file(), "SELECT value FROM schema_meta WHERE key = 'search_index'"),
              search_index::kFormat)
        << c.name;
    EXPECT_EQ(
        query_text(db_file(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'note_search_%'"),
        "5")
        << c.name;
    raw_sql("DELETE FROM notes");
  }
}

// A library written before the index existed opens at version 2 with its
// notes indexed, and the index is kept from then on.
TEST_F(SearchIndexTest, ALibraryFromBeforeTheIndexGetsItAtOpen) {
  Note a = make_note(inbox_, "tango", "uniform", 1000);
  db_.reset();
  unrecorded_sql(db_file(),
                 "DROP TRIGGER note_search_insert; DROP TRIGGER note_search_update;"
                 "DROP TRIGGER note_search_delete;"
                 "DROP TABLE note_search_blocks; DROP TABLE note_search_pending;"
                 "DELETE FROM schema_meta WHERE key = 'search_index';"
                 "UPDATE schema_meta SET value = '1' WHERE key = 'schema_version';"
                 "INSERT INTO notes VALUES ('old', '" +
                     inbox_ +
                     "', 'victor', '{\"type\":\"doc\"}', 1, 'whiskey', 1, 2000, 1, NULL, NULL)");
  ASSERT_EQ(query_text(db_file(), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
            "0");
  reopen();
  EXPECT_EQ(query_text(db_file(), "SELECT value FROM schema_meta WHERE key = 'schema_version'"),
            "2");
  EXPECT_EQ(pending(), "0");
  EXPECT_EQ(query_text(db_file(), "SELECT count(*) FROM note_search_blocks"), "2");
  EXPECT_EQ(found("uniform"), a.id);
  EXPECT_EQ(found("whiskey"), "old");
  EXPECT_EQ(found("victor"), "old");
  make_note(inbox_, "xray", "yankee", 3000);
  EXPECT_EQ(found("yankee").size(), 36u);
}

// A listing whose caller stops it ends with "cancelled", whether it scans
// every row or only those the index names, and leaves the library as it was:
// the next listing is whole and a write goes through.
TEST_F(SearchIndexTest, AStoppedListingEndsWithCancelledAndKeepsNothingOpen) {
  raw_sql("INSERT INTO notes SELECT printf('n%04d', i), '" + inbox_ +
          "', 'Note ' || i, '{\"type\":\"doc\"}', 1, 'by the harbour ' || i, 1, 1000 + i, 1, NULL, "
          "NULL FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < "
          "3000) SELECT i FROM c)");
  reopen();
  ASSERT_EQ(pending(), "0");
  struct Case {
    std::string search;  // "" lists without a search
    int stop_at;         // the call of the stop check that first answers true
  };
  const Case cases[] = {
      {"", 1},        {"", 2},        {"", 6},        // every row
      {"h", 1},       {"h", 4},                       // too short for the index: every row
      {"harbour", 1}, {"harbour", 3}, {"Note 1", 2},  // the rows the index names
  };
  for (const Case& c : cases) {
    NoteQuery q = search_all(c.search);
    if (c.search.empty()) q.search.reset();
    const std::size_t whole = ok(db().list_notes(q)).size();
    ASSERT_GT(whole, 1000u) << c.search;
    int asked = 0;
    Result<std::vector<NoteSummary>> stopped =
        db().list_notes(q, [&] { return ++asked >= c.stop_at; });
    ASSERT_FALSE(stopped.ok()) << c.search << " at " << c.stop_at;
    EXPECT_EQ(stopped.error().code, NativeError::kCancelled);
    EXPECT_EQ(asked, c.stop_at) << "asked again after it stopped";
    // A check that never stops changes nothing.
    EXPECT_EQ(ok(db().list_notes(q, [] { return false; })).size(), whole) << c.search;
  }
  // Many candidates are read in one pass, few by their rowids: the same rule.
  for (const char* term : {"harbour", "Note 1", "Note 12", "Note 2999", "note 3000\nby"}) {
    EXPECT_EQ(found(term), by_rule(term)) << term;
  }
  make_note(inbox_, "after", "by the harbour", 99999);
  std::vector<NoteSummary> after = ok(db().list_notes(search_all("harbour")));
  ASSERT_EQ(after.size(), 3001u);
  EXPECT_EQ(after.front().title, "after");
}

}  // namespace
}  // namespace vx::testing
