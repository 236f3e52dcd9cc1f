/*
 * Checks how the store creates, orders, moves, renames and deletes folders, and how its tree walks
 * behave. Rows are inserted by SQL where a test needs readable ids, gaps in the order or a cycle;
 * the test then acts through the API and compares compact strings or error messages. Steps within
 * a test share one store, so later expectations build on earlier changes. For refused calls, the
 * tests also fix which reason is reported when several apply.
 */
#include <map>

#include "test_support.h"

namespace vx::testing {
namespace {

class FolderTest : public StoreTest {
 protected:
  // Inserts folders with chosen ids and orders, as other writers may.
  void insert(const std::string& id, const std::optional<std::string>& parent, int64_t order,
              const std::string& role = "") {
    // The id doubles as the name and both times are 1, so a later stamp such as 500 stands out. An
    // empty role is stored as NULL. Values are pasted in unescaped, so ids must not contain a
    // single quote.
    raw_sql("INSERT INTO folders VALUES ('" + id + "', " + (parent ? "'" + *parent + "'" : "NULL") +
            ", '" + id + "', " + std::to_string(order) + ", 1, 1, " +
            (role.empty() ? "NULL" : "'" + role + "'") + ")");
  }

  // Child ids of a parent in display order, with their sibling orders.
  std::string children(const std::optional<std::string>& parent) {
    std::vector<Folder> all = ok(db().list_folders());
    std::string out;
    // Orders are printed beside the ids so that gaps show, as in "a=0 c=2".
    for (const Folder* f : children_of(all, parent)) {
      out += (out.empty() ? "" : " ") + f->id + "=" + std::to_string(f->sibling_order);
    }
    return out;
  }
};

TEST_F(FolderTest, CreateTrimsNamesAndAppendsAfterTheLargestOrder) {
  Folder a = make_folder("  Projects \t", std::nullopt, 10);
  EXPECT_EQ(a.name, "Projects");
  EXPECT_EQ(a.sibling_order, 0);
  EXPECT_EQ(a.created_at, 10);
  EXPECT_EQ(a.updated_at, 10);
  EXPECT_FALSE(a.parent_id);
  EXPECT_FALSE(a.protected_role);
  // Generated ids are UUIDs in text form: 36 characters with hyphens, where index 14 is the
  // version digit, 4 for a random one.
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.id[14], '4');
  EXPECT_EQ(make_folder("child", a.id).sibling_order, 0);
  insert("gap", a.id, 7);
  // One more than the largest order, 7, and not the number of children, which is 2.
  EXPECT_EQ(make_folder("next", a.id).sibling_order, 8);

  // Trimming covers Unicode white space such as the no-break space and the line separator, so
  // these names all become empty and are refused.
  for (const std::string name : {"", "   ", "\t\n\r", "\u00a0\u3000", "\u2028"}) {
    NativeError e = err(db().create_folder(name, std::nullopt, 1));
    EXPECT_EQ(e.code, "validation");
    EXPECT_EQ(e.message, "Folder name cannot be empty");
  }
  // U+200B is not white space.
  EXPECT_EQ(make_folder("\u200b").name, "\u200b");
  NativeError missing = err(db().create_folder("x", std::string("nope"), 1));
  EXPECT_EQ(missing.code, "not-found");
  EXPECT_EQ(missing.message, "Parent folder nope not found");
}

TEST_F(FolderTest, ListIsFlatAndOrderedByOrderThenIdBytes) {
  // Inserted in the reverse of the expected order, so insertion order alone could not pass.
  insert("top1", std::nullopt, 1);
  insert("top0", std::nullopt, 0);
  insert("a", "top0", 0);
  insert("B", "top0", 0);
  std::vector<Folder> all = ok(db().list_folders());
  std::string ids;
  for (const Folder& f : all) ids += f.id + " ";
  // The order value is compared across all parents: B, a and top0 have 0, and top1 has 1. Ties go
  // by bytes, which puts "B" (0x42) before "a" (0x61).
  EXPECT_EQ(ids, "B a top0 top1 ");
  EXPECT_EQ(children("top0"), "B=0 a=0");
}

TEST_F(FolderTest, MoveAndReorderRenumberTheDestinationOnly) {
  insert("p", std::nullopt, 0);
  insert("q", std::nullopt, 1);
  insert("a", "p", 0);
  insert("b", "p", 1);
  insert("c", "p", 2);
  insert("x", "q", 5);
  insert("y", "q", 9);

  // q holds x=5 and y=9. Placing b at index 1 gives x, b, y, which are then numbered 0, 1, 2. Only
  // the moved folder gets the new time; y keeps its old one although its order changes from 9 to
  // 2.
  ok(db().move_folder("b", std::string("q"), 1, 500));
  EXPECT_EQ(children("p"), "a=0 c=2");  // the old parent keeps its gap
  EXPECT_EQ(children("q"), "x=0 b=1 y=2");
  EXPECT_EQ(ok(db().get_folder("b")).updated_at, 500);
  EXPECT_EQ(ok(db().get_folder("y")).updated_at, 1);
  // Follows the largest order, 2; the gap left at 1 is not filled.
  EXPECT_EQ(make_folder("d", std::string("p")).sibling_order, 3);

  struct Case {
    std::string id;
    int64_t index;
    std::string expected;
  };
  // Each case starts from the result of the one before. The index counts positions with the folder
  // already taken out: x to 1 in "x b y" leaves "b y" and gives "b x y". Indexes out of range are
  // clamped, -5 to the front and 99 to the end.
  const Case reorders[] = {
      {"y", -5, "y=0 x=1 b=2"},
      {"y", 99, "x=0 b=1 y=2"},
      {"x", 1, "b=0 x=1 y=2"},
      {"y", 0, "y=0 b=1 x=2"},
  };
  for (const Case& c : reorders) {
    ok(db().reorder_folder(c.id, c.index));
    EXPECT_EQ(children("q"), c.expected) << c.id << " to " << c.index;
  }
  EXPECT_EQ(ok(db().get_folder("y")).updated_at, 1);  // reorder stamps nothing

  // Same parent, new index: only repositions, but stamps the time.
  ok(db().move_folder("b", std::string("q"), 0, 600));
  EXPECT_EQ(children("q"), "b=0 y=1 x=2");
  EXPECT_EQ(ok(db().get_folder("b")).updated_at, 600);
  // To the top level.
  ok(db().move_folder("x", std::nullopt, 0, 700));
  // The top level is renumbered like any other parent: p and q move from 0 and 1 to 1 and 2.
  EXPECT_EQ(children(std::nullopt), "x=0 p=1 q=2");
  EXPECT_FALSE(ok(db().get_folder("x")).parent_id);
}

TEST_F(FolderTest, MoveRefusalsComeInOrderAndWriteNothing) {
  insert("inbox", std::nullopt, 0, "inbox");
  insert("a", std::nullopt, 1);
  insert("child", "a", 0);
  insert("grandchild", "child", 0);
  struct Case {
    std::string id;
    std::optional<std::string> parent;
    std::string code;
    std::string message;
  };
  // The checks run in this order: the folder exists, it is not protected, the parent exists, the
  // parent is not the folder itself, the parent is not below it. Cases that break two rules at
  // once show which comes first, such as the inbox with a missing parent, which reports the
  // protection.
  const Case cases[] = {
      {"nope", std::string("missing"), "not-found", "Folder nope not found"},
      {"inbox", std::string("missing"), "validation",
       "The inbox folder is protected and cannot be moved"},
      {"inbox", std::nullopt, "validation", "The inbox folder is protected and cannot be moved"},
      {"a", std::string("missing"), "not-found", "Parent missing not found"},
      {"a", std::string("a"), "validation", "A folder cannot be its own parent"},
      {"a", std::string("grandchild"), "validation",
       "Cannot move a folder into its own descendant"},
      {"a", std::string("child"), "validation", "Cannot move a folder into its own descendant"},
  };
  std::vector<Folder> before = ok(db().list_folders());
  for (const Case& c : cases) {
    NativeError e = err(db().move_folder(c.id, c.parent, 0, 99));
    EXPECT_EQ(e.code, c.code) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
  EXPECT_EQ(ok(db().list_folders()), before);
  EXPECT_EQ(err(db().reorder_folder("nope", 0)).message, "Folder nope not found");
}

TEST_F(FolderTest, ProtectedFolderCanBeRenamedAndMessagesFollowTheName) {
  insert("inbox", std::nullopt, 0, "inbox");
  // insert() used the id as the name, so the two are made to differ here to show that messages
  // quote the name.
  raw_sql("UPDATE folders SET name = 'Inbox' WHERE id = 'inbox'");
  EXPECT_EQ(err(db().move_folder("inbox", std::nullopt, 0, 1)).message,
            "The Inbox folder is protected and cannot be moved");
  EXPECT_EQ(err(db().delete_folder("inbox")).message, "Inbox is protected and cannot be deleted");
  // Protection blocks moving and deleting but not renaming. The role stays on the row, so the
  // refusals below still apply under the new name.
  Folder renamed = ok(db().rename_folder("inbox", "  Start ", 77));
  EXPECT_EQ(renamed.name, "Start");
  EXPECT_EQ(renamed.updated_at, 77);
  EXPECT_EQ(renamed.protected_role, "inbox");
  EXPECT_EQ(err(db().move_folder("inbox", std::nullopt, 0, 1)).message,
            "The Start folder is protected and cannot be moved");
  EXPECT_EQ(err(db().delete_folder("inbox")).message, "Start is protected and cannot be deleted");

  NativeError missing = err(db().rename_folder("ghost", "x", 1));
  EXPECT_EQ(missing.code, "not-found");
  EXPECT_EQ(missing.message, "Folder ghost not found");
  EXPECT_EQ(err(db().rename_folder("inbox", " ", 1)).message, "Folder name cannot be empty");
}

TEST_F(FolderTest, DeleteRefusesInOrderThenDeletes) {
  insert("inbox", std::nullopt, 0, "inbox");
  insert("parent", std::nullopt, 1);
  insert("kid", "parent", 0);
  insert("trashonly", std::nullopt, 2);
  insert("empty", std::nullopt, 3);
  Note n = make_note("trashonly", "gone");
  // A note in the trash still counts as content, so this folder cannot be deleted.
  ok(db().set_trashed(n.id, true, 5));
  // Gives "parent" a note as well as a subfolder; the message expected below shows that subfolders
  // are checked first.
  Note in_parent = make_note("parent", "kept");
  (void)in_parent;

  struct Case {
    std::string id;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"ghost", "not-found", "Folder ghost not found"},
      {"inbox", "validation", "inbox is protected and cannot be deleted"},
      {"parent", "validation", "This folder has subfolders. Move or delete them first."},
      {"trashonly", "validation", "This folder still contains notes. Move them elsewhere first."},
  };
  for (const Case& c : cases) {
    NativeError e = err(db().delete_folder(c.id));
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
  }
  ok(db().delete_folder("empty"));
  EXPECT_EQ(err(db().get_folder("empty")).message, "Folder empty not found");
  ok(db().delete_folder("kid"));
  // The inbox, "parent" and "trashonly" remain.
  EXPECT_EQ(ok(db().list_folders()).size(), 3u);
}

TEST_F(FolderTest, TreeWalksSurviveACorruptedCycle) {
  insert("a", std::nullopt, 0);
  insert("b", "a", 0);
  insert("c", "b", 0);
  insert("d", "c", 0);
  std::vector<Folder> all = ok(db().list_folders());
  // The scope includes the starting folder. An unknown id is not an error and gives a set holding
  // just that id.
  std::set<std::string> scope = folder_scope_ids(all, "b");
  EXPECT_EQ(scope, (std::set<std::string>{"b", "c", "d"}));
  EXPECT_EQ(folder_scope_ids(all, "ghost"), (std::set<std::string>{"ghost"}));
  // The second argument is the possible ancestor and the third is the folder being tested; a
  // folder counts as within itself.
  EXPECT_TRUE(is_self_or_descendant(all, "a", "d"));
  EXPECT_TRUE(is_self_or_descendant(all, "a", "a"));
  EXPECT_FALSE(is_self_or_descendant(all, "d", "a"));

  // A table edited from outside: a -> b -> c -> d -> b.
  raw_sql("PRAGMA foreign_keys = OFF; UPDATE folders SET parent_id = 'd' WHERE id = 'b'");
  // `all` is a copy from before the edit, so it has to be listed again for the walks to see the
  // cycle.
  all = ok(db().list_folders());
  // From b the walk reaches c, then d, then b again, where it must stop. The start is not
  // reported, and the size check catches repeats that the set would hide.
  std::vector<std::string> below = descendant_ids(all, "b");
  EXPECT_EQ(std::set<std::string>(below.begin(), below.end()), (std::set<std::string>{"c", "d"}));
  EXPECT_EQ(below.size(), 2u);
  make_note("c", "in the loop");
  // In the loop both b and d lie above c, so the single note counts for each of them, and exactly
  // once.
  LibraryCounts counts = ok(db().counts());
  EXPECT_EQ(counts.by_folder["b"], 1);
  EXPECT_EQ(counts.by_folder["d"], 1);
  NoteQuery q{NoteScope::folder("d"), std::nullopt, std::nullopt, {"updatedAt", "desc"}};
  EXPECT_EQ(ok(db().list_notes(q)).size(), 1u);
  EXPECT_EQ(err(db().move_folder("b", std::string("c"), 0, 1)).message,
            "Cannot move a folder into its own descendant");
}

}  // namespace
}  // namespace vx::testing
