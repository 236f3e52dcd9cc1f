/*
 * Notes are inserted as raw rows into a small fixed folder tree, then listed and counted through
 * the database, so ids, times and states are fully known. Most checks join the returned ids into
 * one string, which tests membership and order together. The cases cover how scope and search
 * combine, how text is lower-cased for matching, how ties are sorted, and how previews and counts
 * are made. The last test opens its own database to see the results when there are no folders.
 */
#include "test_support.h"

namespace vx::testing {
namespace {

class ListingTest : public StoreTest {
 protected:
  // This override replaces the base set-up, so it has to call it explicitly before inserting
  // anything. Parent folders go in before their children. Only the 'inbox' row has a value in the
  // last column, the protected role.
  void SetUp() override {
    StoreTest::SetUp();
    // Inbox with a subfolder; X with a child; Y.
    raw_sql(
        "INSERT INTO folders VALUES ('inbox', NULL, 'Inbox', 0, 1, 1, 'inbox');"
        "INSERT INTO folders VALUES ('inbox-sub', 'inbox', 'Sub', 0, 1, 1, NULL);"
        "INSERT INTO folders VALUES ('x', NULL, 'X', 1, 1, 1, NULL);"
        "INSERT INTO folders VALUES ('x-child', 'x', 'XC', 0, 1, 1, NULL);"
        "INSERT INTO folders VALUES ('y', NULL, 'Y', 2, 1, 1, NULL);");
  }

  // Inserts a note row with a fixed id and state.
  void note(const std::string& id, const std::string& folder, const std::string& title,
            const std::string& plain, int64_t updated, const std::string& state = "active") {
    // The || binds tighter than the ?:, so "both" sets the two times at once. Any other state,
    // including a misspelt one, leaves both NULL and the note active. The values 5 and 6 differ so
    // that a mix-up between the columns would show.
    std::string archived = state == "archived" || state == "both" ? "5" : "NULL";
    std::string trashed = state == "trashed" || state == "both" ? "6" : "NULL";
    // The values are pasted into the statement as they are, so ids, titles and plain text given
    // here must not contain a single quote. Creation time and revision are fixed at 1.
    raw_sql("INSERT INTO notes VALUES ('" + id + "', '" + folder + "', '" + title +
            "', '{\"type\":\"doc\"}', 1, '" + plain + "', 1, " + std::to_string(updated) + ", 1, " +
            archived + ", " + trashed + ")");
  }

  // Keeps the order of the listing and gives an empty string for no notes. Ids must be free of
  // spaces for the joined text to be unambiguous.
  std::string ids(const NoteQuery& q) {
    std::string out;
    for (const NoteSummary& s : ok(db().list_notes(q))) out += (out.empty() ? "" : " ") + s.id;
    return out;
  }
};

// Sorting by title is the default, so tests that care only about membership still get a fixed
// order.
NoteQuery query(NoteScope scope, std::optional<std::string> search = std::nullopt,
                std::optional<std::string> search_scope = std::nullopt,
                NoteSort sort = {"title", "asc"}) {
  return {std::move(scope), std::move(search), std::move(search_scope), std::move(sort)};
}

// Titles start with the letters a to h, so title order equals id order and the expected lists read
// alphabetically. "b-sub" has its match in the plain text and "d-xchild" has none, which separates
// searching from mere scoping.
TEST_F(ListingTest, FilterAcrossScopesAndSearchModes) {
  note("a-inbox", "inbox", "a budget", "", 1);
  note("b-sub", "inbox-sub", "b", "budget", 2);
  note("c-x", "x", "c budget", "", 3);
  note("d-xchild", "x-child", "d", "", 4);
  note("e-y", "y", "e budget", "", 5);
  note("f-arch", "x", "f budget", "", 6, "archived");
  note("g-trash", "x", "g budget", "", 7, "trashed");
  note("h-both", "y", "h budget", "", 8, "both");

  struct Case {
    NoteQuery q;
    std::string expected;
  };
  // A folder scope takes in its descendants, while the inbox scope takes only the inbox itself:
  // "b-sub" appears under folder "inbox" but not under inbox. Search scope "all" widens folders
  // and the inbox to the active notes, but archive and trash keep to their own. A note that is
  // both archived and trashed belongs to trash. Widening needs a search string to be present, even
  // a blank one, and the exact lower-case word "all".
  const Case cases[] = {
      {query(NoteScope::all()), "a-inbox b-sub c-x d-xchild e-y"},
      {query(NoteScope::inbox()), "a-inbox"},
      {query(NoteScope::folder("inbox")), "a-inbox b-sub"},
      {query(NoteScope::folder("x")), "c-x d-xchild"},
      {query(NoteScope::folder("x-child")), "d-xchild"},
      {query(NoteScope::folder("ghost")), ""},
      {query(NoteScope::archive()), "f-arch"},
      {query(NoteScope::trash()), "g-trash h-both"},
      {query(NoteScope::folder("x"), "budget"), "c-x"},
      {query(NoteScope::folder("x"), "budget", "current"), "c-x"},
      {query(NoteScope::folder("x"), "budget", "all"), "a-inbox b-sub c-x e-y"},
      {query(NoteScope::inbox(), "budget", "all"), "a-inbox b-sub c-x e-y"},
      {query(NoteScope::archive(), "budget", "all"), "f-arch"},
      {query(NoteScope::trash(), "budget", "all"), "g-trash h-both"},
      {query(NoteScope::archive(), "budget"), "f-arch"},
      // Blank searches do not filter; "all" still widens the scope.
      {query(NoteScope::folder("y"), "  \t", "current"), "e-y"},
      {query(NoteScope::folder("y"), "  \t", "all"), "a-inbox b-sub c-x d-xchild e-y"},
      {query(NoteScope::folder("y"), "", "all"), "a-inbox b-sub c-x d-xchild e-y"},
      {query(NoteScope::folder("y"), std::nullopt, "all"), "e-y"},
      {query(NoteScope::folder("y"), "budget", "ALL"), "e-y"},
      {query(NoteScope::all(), "nothing matches"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(c.q), c.expected)
        << "scope " << static_cast<int>(c.q.scope.kind) << " " << c.q.scope.folder_id << " search "
        << c.q.search.value_or("<none>") << " " << c.q.search_scope.value_or("<none>");
  }
}

TEST_F(ListingTest, SearchLowerCasesTitleAndPlainText) {
  note("n1", "x", "project plan", "", 1);
  note("n2", "x", "other", "a PLANNING session", 2);
  note("n3", "x", "Pla n", "", 3);
  note("n4", "x", "\u039f\u0394\u039f\u03a3", "", 4);  // upper-case ODOS
  note("n5", "x", "\u0130stanbul", "", 5);
  note("n6", "x", "title", "line one", 6);
  note("n7", "x", "Stra\u00dfe", "", 7);
  struct Case {
    std::string search;
    std::string expected;
  };
  // The search text is trimmed and lower-cased like the notes: "  Plan " becomes "plan", found in
  // "project plan" and in "planning", but not in "pla n". Title and plain text are searched as one
  // text joined by a newline, which is why "title\nline" finds n6.
  const Case cases[] = {
      {"  Plan ", "n2 n1"},
      {"pla", "n2 n3 n1"},
      // The title's last sigma lower-cases to the final form.
      {"\u03bf\u03b4\u03bf\u03c2", "n4"},
      {"\u03bf\u03b4\u03bf\u03c3", ""},
      {"\u039f\u0394\u039f\u03a3", "n4"},
      {"i\u0307stanbul", "n5"},
      {"istanbul", ""},
      {"title\nline", "n6"},
      {"STRASSE", ""},  // no case folding beyond lower-casing
      {"STRA\u00dfE", "n7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(query(NoteScope::all(), c.search)), c.expected) << c.search;
  }
}

TEST_F(ListingTest, SortRules) {
  note("id1", "x", "Banana", "", 10);
  note("id2", "x", "apple", "", 10);
  note("id3", "x", "zebra", "", 30);
  note("id4", "x", "äpfel", "", 20);
  note("id5", "x", "APPLE", "", 10);
  note("id0", "x", "apple", "", 10);
  struct Case {
    NoteSort sort;
    std::string expected;
  };
  // Bytes decide, so "äpfel" sorts after "zebra": its first byte is 0xC3 and z is 0x7A. Descending
  // is the exact reverse, ties included. Any direction here other than "asc" acts as descending,
  // and keys other than "title" sort by update time. The createdAt case shows this: all creation
  // times are 1, so sorting by them would have put id3 before id5.
  const Case cases[] = {
      // Lower-cased byte order; equal titles by update time, then id.
      {{"title", "asc"}, "id0 id2 id5 id1 id3 id4"},
      {{"title", "desc"}, "id4 id3 id1 id5 id2 id0"},
      {{"title", "ASC"}, "id4 id3 id1 id5 id2 id0"},
      {{"updatedAt", "desc"}, "id3 id4 id5 id2 id1 id0"},
      {{"updatedAt", "asc"}, "id0 id1 id2 id5 id4 id3"},
      {{"createdAt", "asc"}, "id0 id1 id2 id5 id4 id3"},
      {{"", ""}, "id3 id4 id5 id2 id1 id0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(query(NoteScope::all(), std::nullopt, std::nullopt, c.sort)), c.expected)
        << c.sort.key << " " << c.sort.direction;
  }

  // The in-memory comparison must agree with the database listing. It returns true when the first
  // note comes before the second; in the last check the times are equal, so descending order puts
  // id b ahead of a.
  Note a, b;
  a.id = "a";
  a.title = "Zed";
  a.updated_at = 1;
  b.id = "b";
  b.title = "ärger";
  b.updated_at = 1;
  EXPECT_TRUE(sort_notes({"title", "asc"}, a, b));
  EXPECT_FALSE(sort_notes({"title", "asc"}, b, a));
  EXPECT_TRUE(sort_notes({"updatedAt", "desc"}, b, a));
}

// All titles share the first seven bytes, so the order depends on what follows. A title that is a
// prefix of another comes first, and the space in "project plan" (0x20) sorts before the s of
// "projects". Update times run in a different order, so they cannot produce the result by
// accident.
TEST_F(ListingTest, LongTitlesSharingAPrefixSortByTheWholeTitle) {
  note("t1", "x", "project plan b", "", 1);
  note("t2", "x", "Project plan a", "", 2);
  note("t3", "x", "project", "", 3);
  note("t4", "x", "project plan", "", 4);
  note("t5", "x", "project plan \u00e9", "", 5);
  note("t6", "x", "projects", "", 6);
  EXPECT_EQ(ids(query(NoteScope::all())), "t3 t4 t2 t1 t5 t6");
  EXPECT_EQ(ids(query(NoteScope::all(), std::nullopt, std::nullopt, {"title", "desc"})),
            "t6 t5 t1 t2 t4 t3");
}

TEST_F(ListingTest, SummariesCarryPreviewAndFields) {
  std::string long_text(200, 'w');
  note("n", "x", "T", "first\nsecond " + long_text, 9, "archived");
  std::vector<NoteSummary> list = ok(db().list_notes(query(NoteScope::archive())));
  // Stops the test here, since the lines below index the first element.
  ASSERT_EQ(list.size(), 1u);
  // The newline turns into a space and the preview is cut to 160 characters, ellipsis included: 13
  // for "first second ", 146 of w and 1 for the ellipsis.
  EXPECT_EQ(list[0].preview, "first second " + std::string(146, 'w') + "\u2026");
  EXPECT_EQ(to_json_text(list[0]),
            R"({"id":"n","folderId":"x","title":"T","preview":")" + list[0].preview +
                R"(","updatedAt":9,"createdAt":1,"revision":1,"archivedAt":5,"trashedAt":null})");
}

TEST_F(ListingTest, CountsIncludeDescendants) {
  // There are no notes yet, but each folder is still listed with a zero.
  LibraryCounts empty = ok(db().counts());
  EXPECT_EQ(to_json_text(empty),
            R"({"all":0,"inbox":0,"archive":0,"trash":0,"byFolder":{"inbox":0,"inbox-sub":0,)"
            R"("x":0,"x-child":0,"y":0}})");
  note("a", "inbox", "a", "", 1);
  note("b", "inbox-sub", "b", "", 1);
  note("c", "x-child", "c", "", 1);
  note("d", "x", "d", "", 1, "archived");
  note("e", "y", "e", "", 1, "trashed");
  note("f", "y", "f", "", 1, "both");
  // Folder counts include active notes of subfolders, so b counts for both "inbox-sub" and
  // "inbox", and the folder numbers add up to more than all. The inbox total stays at 1 because it
  // leaves the subfolder out. Note f is both archived and trashed and counts as trash only.
  LibraryCounts counts = ok(db().counts());
  EXPECT_EQ(counts.all, 3);
  EXPECT_EQ(counts.inbox, 1);
  EXPECT_EQ(counts.archive, 1);
  EXPECT_EQ(counts.trash, 2);
  EXPECT_EQ(counts.by_folder,
            (std::map<std::string, int64_t>{
                {"inbox", 2}, {"inbox-sub", 1}, {"x", 1}, {"x-child", 1}, {"y", 0}}));
}

TEST(CountsWithoutFoldersTest, NoInboxAndNoFolders) {
  // Declared before the database so that it is destroyed after it.
  TempDir dir;
  Result<Database> db = Database::open(dir.path() / "v.db", dir.path() / "att");
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(to_json_text(ok(db->counts())),
            R"({"all":0,"inbox":0,"archive":0,"trash":0,"byFolder":{}})");
  // A missing inbox gives an empty list, not an error.
  EXPECT_TRUE(ok(db->list_notes(query(NoteScope::inbox()))).empty());
}

}  // namespace
}  // namespace vx::testing
