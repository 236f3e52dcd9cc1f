/*
 * Exercises note storage through a Database on a real file, passing times in as plain numbers so
 * that stamps can be compared exactly. A save names the revision it started from and goes through
 * while that is still the stored one. Two tests open further connections to the same file: one
 * forces a write into the middle of a save, the other saves from two threads. Raw SQL plants
 * damaged or underived values in rows. The helpers ok and err unwrap the outcome a step expects.
 */
#include <algorithm>
#include <functional>
#include <thread>

#include "db/store_internal.h"
#include "test_support.h"

namespace vx::testing {
namespace {

class NoteTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    folder_ = make_folder("Work");
    other_ = make_folder("Home");
  }
  Folder folder_;
  Folder other_;
};

TEST_F(NoteTest, CreateStoresSortedContentAndDerivedText) {
  Json empty = {{"type", "doc"}, {"content", Json::array({{{"type", "paragraph"}}})}};
  Note n = ok(db().create_note(folder_.id, "", empty, 42));
  // A UUID is written in groups of 8, 4, 4, 4 and 12 digits, 36 characters with its hyphens. Index
  // 14 (8 + 1 + 4 + 1) opens the third group and holds the version.
  EXPECT_EQ(n.id.size(), 36u);
  EXPECT_EQ(n.id[14], '4');
  EXPECT_EQ(n.folder_id, folder_.id);
  EXPECT_EQ(n.title, "");
  EXPECT_EQ(n.revision, 1);
  EXPECT_EQ(n.content_version, 1);
  EXPECT_EQ(n.plain_text, "");
  EXPECT_EQ(n.created_at, 42);
  EXPECT_EQ(n.updated_at, 42);
  EXPECT_FALSE(n.archived_at || n.trashed_at);

  Json doc = Json::parse(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":" Hi "}]}]})");
  Note m = ok(db().create_note(folder_.id, "  spaced  ", doc, 43));
  EXPECT_EQ(m.title, "  spaced  ");
  EXPECT_EQ(m.plain_text, "Hi");
  // Keys come back in alphabetical order at each level, though the input put type first.
  EXPECT_EQ(dump_compact(m.content),
            R"({"content":[{"content":[{"text":" Hi ","type":"text"}],"type":"paragraph"}],)"
            R"("type":"doc"})");
  EXPECT_EQ(ok(db().get_note(m.id)), m);
  // An empty view without storage is still the empty title, not NULL.
  EXPECT_EQ(ok(db().create_note(folder_.id, std::string_view(), empty, 44)).title, "");

  NativeError e = err(db().create_note("ghost", "t", empty, 1));
  EXPECT_EQ(e.code, "not-found");
  EXPECT_EQ(e.message, "Folder ghost not found");
  EXPECT_EQ(ok(db().all_notes()).size(), 3u);
  // Reading an unknown id is an empty result, not an error, unlike writes that name a missing note
  // or folder.
  EXPECT_FALSE(ok(db().get_note("ghost")).has_value());
}

TEST_F(NoteTest, SaveChecksTheRevision) {
  Note n = make_note(folder_.id, "Draft", "one", 10);
  // A new note is at revision 1, so a save expecting 1 matches and moves it to 2.
  SaveNoteInput first{n.id, 1, "Final", paragraph_doc("two")};
  SaveReceipt receipt = ok(db().save_note(first, 20));
  EXPECT_EQ(receipt, (SaveReceipt{n.id, 2, 20}));
  Note saved = *ok(db().get_note(n.id));
  EXPECT_EQ(saved.title, "Final");
  EXPECT_EQ(saved.plain_text, "two");
  EXPECT_EQ(saved.revision, 2);
  EXPECT_EQ(saved.created_at, 10);
  EXPECT_EQ(saved.updated_at, 20);

  struct Case {
    int64_t expected;
    std::string json;
  };
  // With revision 2 stored, an expectation that lags (1) and one that runs ahead (7) are both
  // conflicts: the check is for equality. The JSON is compared as whole text, so key order and
  // spacing are fixed too.
  const Case stale[] = {
      {1, R"({"actualRevision":2,"code":"revision-conflict","expectedRevision":1,"message":)"
          R"("Revision conflict for note )" +
              n.id + R"(: expected 1, found 2","noteId":")" + n.id + R"("})"},
      {7, R"({"actualRevision":2,"code":"revision-conflict","expectedRevision":7,"message":)"
          R"("Revision conflict for note )" +
              n.id + R"(: expected 7, found 2","noteId":")" + n.id + R"("})"},
  };
  for (const Case& c : stale) {
    NativeError e = err(db().save_note({n.id, c.expected, "lost", paragraph_doc("lost")}, 30));
    EXPECT_EQ(e.to_json_text(), c.json);
  }
  // The whole record is compared, so a refused save may not change even updated_at: it stays 20,
  // not 30.
  EXPECT_EQ(*ok(db().get_note(n.id)), saved);

  NativeError missing = err(db().save_note({"ghost", 1, "t", Json()}, 1));
  EXPECT_EQ(missing.code, "not-found");
  EXPECT_EQ(missing.message, "Note ghost not found");
}

// Runs `write` between save_note's revision read and its update, as another
// connection's save landing in that moment would.
class BetweenReadAndUpdate {
 public:
  // The lambda keeps a pointer to this object, so the object must stay in place while the hook is
  // set. A second instance alive at the same time would replace the first one's hook.
  explicit BetweenReadAndUpdate(std::function<void()> write) {
    detail::after_revision_read = [this, write = std::move(write)] {
      // The other connection's own save passes through the seam too.
      if (inside_) return;
      // Set before write() runs, because a save inside it reaches the hook again; without the flag
      // each nested save would start another without end.
      inside_ = true;
      write();
      inside_ = false;
    };
  }
  // The hook must not outlive the object it points to. Saves after this scope run uninterrupted.
  ~BetweenReadAndUpdate() { detail::after_revision_read = nullptr; }

 private:
  bool inside_ = false;
};

Database second_connection(const std::filesystem::path& db, const std::filesystem::path& dir) {
  Result<Database> opened = Database::open(db, dir);
  if (!opened.ok()) throw std::runtime_error(opened.error().display());
  return std::move(opened).value();
}

// In round 0 this connection's save reads revision 1 and finds it matching, the hook then stores
// the other save as revision 2, and the update must notice that instead of overwriting it and
// returning a receipt.
TEST_F(NoteTest, ASaveThatLosesTheRaceIsAConflictNeverAReceipt) {
  Note n = make_note(folder_.id, "Draft", "one", 10);
  Database other = second_connection(db_file(), attachments());
  int64_t revision = 1;
  for (int round = 0; round < 200; ++round) {
    const std::string theirs = "theirs " + std::to_string(round);
    // The captures are references, so the hook saves with the value revision has in this round.
    // The object dies at the end of the round, which also leaves the final save below without a
    // hook.
    BetweenReadAndUpdate race([&] {
      ok(other.save_note({n.id, revision, theirs, paragraph_doc(theirs)}, 100 + round));
    });
    NativeError e = err(db().save_note({n.id, revision, "mine", paragraph_doc("mine")}, 50));
    // The first read saw the expected revision itself, so an actual revision one higher can come
    // only from the row as it stood after the other save.
    EXPECT_EQ(e, NativeError::revision_conflict(n.id, revision, revision + 1));
    ++revision;
    Note stored = *ok(db().get_note(n.id));
    EXPECT_EQ(stored.revision, revision);
    EXPECT_EQ(stored.title, theirs);
    EXPECT_EQ(stored.plain_text, theirs);
    // The losing save carried the time 50; finding 100 plus the round shows that it wrote nothing.
    EXPECT_EQ(stored.updated_at, 100 + round);
  }
  // Without a race the next save goes through as before.
  EXPECT_EQ(ok(db().save_note({n.id, revision, "mine", paragraph_doc("mine")}, 500)),
            (SaveReceipt{n.id, revision + 1, 500}));
}

TEST_F(NoteTest, TwoConnectionsSavingOneNoteLoseNoAcknowledgedSave) {
  Note n = make_note(folder_.id, "Shared", "", 10);
  constexpr int kAttempts = 400;
  struct Writer {
    std::vector<int64_t> receipts;
    std::vector<std::string> failures;
    int conflicts = 0;
  };
  // Each writer opens its own connection inside its thread and saves against the revision it last
  // heard of. A receipt and a conflict both name a newer one, so a lost race costs one attempt and
  // the next starts from that number.
  auto run = [&](Writer& w, const std::string& name) {
    Database conn = second_connection(db_file(), attachments());
    int64_t expected = 1;
    for (int i = 0; i < kAttempts; ++i) {
      Result<SaveReceipt> r =
          conn.save_note({n.id, expected, name, paragraph_doc(name + std::to_string(i))}, i + 1);
      if (r.ok()) {
        w.receipts.push_back(r->revision);
        expected = r->revision;
      } else if (r.error().code == "revision-conflict") {
        ++w.conflicts;
        expected = *r.error().actual_revision;
      } else {
        w.failures.push_back(r.error().display());
      }
    }
  };
  Writer a, b;
  std::thread first([&] { run(a, "a"); });
  std::thread second([&] { run(b, "b"); });
  // Both threads must have ended before the vectors and counters are read, as no lock guards them.
  first.join();
  second.join();
  EXPECT_EQ(a.failures, std::vector<std::string>{});
  EXPECT_EQ(b.failures, std::vector<std::string>{});
  // Every acknowledged save is stored: no two receipts name one revision,
  // and the stored revision counts them all.
  std::vector<int64_t> all = a.receipts;
  all.insert(all.end(), b.receipts.begin(), b.receipts.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // The note starts at 1 and each receipt adds one: 500 receipts between the two writers would
  // leave revision 501.
  EXPECT_EQ(ok(db().get_note(n.id))->revision, 1 + static_cast<int64_t>(all.size()));
  EXPECT_EQ(all.size() + static_cast<std::size_t>(a.conflicts + b.conflicts),
            static_cast<std::size_t>(2 * kAttempts));
}

// A document nested `depth` levels: the doc object and arrays inside it.
Json nested_doc(std::size_t depth) {
  // The object is level 1 and this empty array level 2, so the loop adds depth - 2 wrappers: 126
  // for a depth of 128. A depth below 2 gives the same document as 2.
  Json inner = Json::array();
  for (std::size_t i = 2; i < depth; ++i) inner = Json::array({std::move(inner)});
  return {{"type", "doc"}, {"content", std::move(inner)}};
}

// The limit is tried from both sides through create and save, 128 accepted and 129 refused, and
// preferences obey it with the same message.
TEST_F(NoteTest, DocumentsNestAtMost128LevelsHoweverTheyArrive) {
  Note n = ok(db().create_note(folder_.id, "Deep", nested_doc(128), 10));
  EXPECT_EQ(n.content, nested_doc(128));
  ok(db().save_note({n.id, 1, "Deep", nested_doc(128)}, 20));
  ok(db().save_preferences(nested_doc(128)));

  const std::string refused = "JSON error: nesting deeper than 128 levels";
  EXPECT_EQ(err(db().create_note(folder_.id, "Deeper", nested_doc(129), 30)),
            NativeError::validation(refused));
  EXPECT_EQ(err(db().save_note({n.id, 2, "Deeper", nested_doc(129)}, 30)),
            NativeError::validation(refused));
  // At this depth a walk that recursed once per level could run out of stack, so the check has to
  // stop at the limit or go without recursion.
  EXPECT_EQ(err(db().save_preferences(nested_doc(200000))), NativeError::validation(refused));
  // Nothing of the refused writes landed.
  EXPECT_EQ(ok(db().all_notes()).size(), 1u);
  EXPECT_EQ(ok(db().get_note(n.id))->revision, 2);
  EXPECT_EQ(*ok(db().get_preferences()), nested_doc(128));
}

TEST_F(NoteTest, StateChangesKeepTheRevisionAndTrashOutranksArchive) {
  Note n = make_note(folder_.id, "n", "", 1);
  // The flags are separate times: trashing at 6 leaves the archive time 5 in place, and neither
  // change touches the revision, so the save below can still expect 1.
  ok(db().set_archived(n.id, true, 5));
  ok(db().set_trashed(n.id, true, 6));
  Note both = *ok(db().get_note(n.id));
  EXPECT_EQ(both.archived_at, 5);
  EXPECT_EQ(both.trashed_at, 6);
  EXPECT_EQ(both.revision, 1);

  // A trashed note can still be saved and stays in the Trash.
  ok(db().save_note({n.id, 1, "edited", paragraph_doc("x")}, 7));
  // Leaving the Trash clears trashed_at alone, so the note is archived again as before. Revision 2
  // comes from the save, not from this step.
  ok(db().set_trashed(n.id, false, 8));
  Note restored = *ok(db().get_note(n.id));
  EXPECT_EQ(restored.archived_at, 5);
  EXPECT_FALSE(restored.trashed_at);
  EXPECT_EQ(restored.revision, 2);
  EXPECT_EQ(restored.updated_at, 8);

  ok(db().set_archived(n.id, true, 9));  // stamped again
  EXPECT_EQ(ok(db().get_note(n.id))->archived_at, 9);
  ok(db().set_archived(n.id, false, 10));
  ok(db().set_archived(n.id, false, 11));  // clearing an unset flag only stamps
  Note active = *ok(db().get_note(n.id));
  EXPECT_FALSE(active.archived_at || active.trashed_at);
  EXPECT_EQ(active.updated_at, 11);

  // Moving a note to the folder it is already in is accepted and stamped like a real move, hence
  // 13 below.
  ok(db().move_note(n.id, other_.id, 12));
  ok(db().move_note(n.id, other_.id, 13));
  Note moved = *ok(db().get_note(n.id));
  EXPECT_EQ(moved.folder_id, other_.id);
  EXPECT_EQ(moved.updated_at, 13);
  EXPECT_EQ(moved.revision, 2);

  struct Case {
    Status status;
    std::string message;
  };
  // The calls run here, while the array is built; the loop afterwards looks only at their results.
  Case cases[] = {
      {db().set_archived("ghost", true, 1), "Note ghost not found"},
      {db().set_trashed("ghost", false, 1), "Note ghost not found"},
      {db().move_note("ghost", folder_.id, 1), "Note ghost not found"},
      // The folder is looked up before the note.
      {db().move_note("ghost", "nowhere", 1), "Folder nowhere not found"},
      {db().move_note(n.id, "nowhere", 1), "Folder nowhere not found"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.status.ok());
    EXPECT_EQ(c.status.error().code, "not-found");
    EXPECT_EQ(c.status.error().message, c.message);
  }
  EXPECT_EQ(ok(db().get_note(n.id))->folder_id, other_.id);
}

TEST_F(NoteTest, DuplicateCopiesContentLinksAndPlainTextAsActive) {
  Note plan = make_note(folder_.id, "Plan", "body", 1);
  Note untitled = make_note(folder_.id, "", "", 1);
  Note spaces = make_note(folder_.id, "  ", "", 1);
  std::vector<uint8_t> bytes{1, 2, 3};
  Attachment a = ok(db().add_attachment("a.png", "image/png", bytes, std::nullopt, 1));
  ok(db().link_attachment(plan.id, a.id));
  // This brings the source to revision 2, and the next steps archive and trash it, so the copy's
  // revision 1 and unset flags cannot have been taken over from it.
  ok(db().save_note({plan.id, 1, "Plan", paragraph_doc("body")}, 2));
  ok(db().set_archived(plan.id, true, 3));
  ok(db().set_trashed(plan.id, true, 4));
  // A plain text that derivation would not give, to show it is copied.
  raw_sql("UPDATE notes SET plain_text = 'stored text' WHERE id = '" + plan.id + "'");

  Note copy = ok(db().duplicate_note(plan.id, 50));
  EXPECT_NE(copy.id, plan.id);
  EXPECT_EQ(copy.title, "Plan (copy)");
  EXPECT_EQ(copy.folder_id, folder_.id);
  EXPECT_EQ(copy.revision, 1);
  EXPECT_EQ(copy.created_at, 50);
  EXPECT_EQ(copy.updated_at, 50);
  EXPECT_FALSE(copy.archived_at || copy.trashed_at);
  EXPECT_EQ(copy.plain_text, "stored text");
  EXPECT_EQ(copy.content, plan.content);
  std::vector<NoteAttachmentLink> links = ok(db().list_links());
  // One link belongs to the source and one to the copy, both with the same attachment id: the
  // attachment is shared, not duplicated.
  EXPECT_EQ(links.size(), 2u);
  EXPECT_NE(std::find(links.begin(), links.end(), NoteAttachmentLink{copy.id, a.id}), links.end());

  // An empty title is replaced by Untitled before the suffix. A title of two spaces is kept, so
  // with the suffix's own space the result starts with three.
  EXPECT_EQ(ok(db().duplicate_note(untitled.id, 1)).title, "Untitled (copy)");
  EXPECT_EQ(ok(db().duplicate_note(spaces.id, 1)).title, "   (copy)");
  NativeError e = err(db().duplicate_note("ghost", 1));
  EXPECT_EQ(e.code, "not-found");
  EXPECT_EQ(e.message, "Note ghost not found");
}

// A window reads the count before and after its own write: a move of exactly
// one then means that no other write came between.
TEST_F(NoteTest, EachNoteWriteMovesTheChangeCountByOneAndAFailedWriteOrAReadByNone) {
  Note n = make_note(folder_.id, "A", "one", 1);
  std::vector<uint8_t> bytes{1, 2, 3};
  Attachment a = ok(db().add_attachment("a.png", "image/png", bytes, std::nullopt, 1));
  // The steps below share one note and depend on their order: the first save takes it from
  // revision 1 to 2, which is what makes the later save expecting 1 stale.
  auto moves_by = [&](const char* what, int64_t expected, const std::function<void()>& act) {
    const int64_t before = db().change_count();
    act();
    EXPECT_EQ(db().change_count() - before, expected) << what;
  };
  moves_by("save", 1, [&] { ok(db().save_note({n.id, 1, "B", paragraph_doc("two")}, 2)); });
  moves_by("create", 1, [&] { ok(db().create_note(folder_.id, "C", paragraph_doc("c"), 3)); });
  moves_by("duplicate", 1, [&] { ok(db().duplicate_note(n.id, 4)); });
  moves_by("move", 1, [&] { ok(db().move_note(n.id, other_.id, 5)); });
  moves_by("archive", 1, [&] { ok(db().set_archived(n.id, true, 6)); });
  moves_by("trash", 1, [&] { ok(db().set_trashed(n.id, true, 7)); });
  moves_by("link", 1, [&] { ok(db().link_attachment(n.id, a.id)); });
  moves_by("stale save", 0, [&] { err(db().save_note({n.id, 1, "X", paragraph_doc("x")}, 8)); });
  moves_by("missing note", 0, [&] { err(db().set_archived("ghost", true, 9)); });
  moves_by("missing folder", 0, [&] { err(db().move_note(n.id, "ghost", 9)); });
  moves_by("readings", 0, [&] {
    ok(db().list_notes(
        {{NoteScopeKind::All, ""}, std::string("two"), std::nullopt, {"updatedAt", "desc"}}));
    ok(db().get_note(n.id));
    ok(db().counts());
    ok(db().list_folders());
  });
  // Saving preferences writes to the database too, yet lies outside what the count tracks. The
  // step after it shows that a note write still counts as one.
  moves_by("preferences", 0, [&] { ok(db().save_preferences(Json{{"a", 1}})); });
  moves_by("after preferences", 1, [&] { ok(db().set_trashed(n.id, false, 10)); });
}

TEST_F(NoteTest, UnreadableStoredContentFailsReadersUntilASaveReplacesIt) {
  Note good = make_note(folder_.id, "good", "fine", 1);
  Note bad = make_note(folder_.id, "bad", "x", 1);
  struct Case {
    std::string stored;  // SQL expression
    std::string detail;  // expected between "byte " and the end
  };
  // Positions count from one. The first text breaks off after 25 bytes, so its error sits at 26.
  // Of the brackets, the 129th is the first beyond the limit, and 100000 of them fail at that same
  // place because parsing goes no further.
  const Case cases[] = {
      {"'{\"type\":\"doc\",\"content\":['", "(invalid JSON at byte 26): "},
      {"'" + std::string(129, '[') + std::string(129, ']') + "'",
       "(invalid JSON at byte 129): nesting deeper than 128 levels."},
      {"'" + std::string(100000, '[') + std::string(100000, ']') + "'",
       "(invalid JSON at byte 129): nesting deeper than 128 levels."},
  };
  for (const Case& c : cases) {
    raw_sql("UPDATE notes SET content_json = " + c.stored + " WHERE id = '" + bad.id + "'");
    std::string prefix = "Note " + bad.id + " has unreadable stored content ";
    // One unreadable row fails the counts, the snapshot and even the Trash listing, though this
    // note is not in the Trash. The row is reported by its id rather than skipped.
    std::vector<NativeError> errors = {
        err(db().get_note(bad.id)), err(db().all_notes()),
        err(db().list_notes({NoteScope::trash(), std::nullopt, std::nullopt, {"title", "asc"}})),
        err(db().counts()), err(db().snapshot())};
    for (const NativeError& e : errors) {
      EXPECT_EQ(e.code, "persistence");
      // Searching backwards from position 0 can match only at the start. The parser's own wording
      // in the first case is left open, and the closing advice is looked for separately.
      EXPECT_EQ(e.message.rfind(prefix + c.detail, 0), 0u) << e.message;
      EXPECT_NE(e.message.find(". The stored bytes were left untouched; edit or re-import to "
                               "recover."),
                std::string::npos);
    }
    EXPECT_EQ(errors[0], errors[2]);
    EXPECT_TRUE(ok(db().get_note(good.id)).has_value());
  }
  // The raw updates left the revision at 1, so expecting 1 still matches. The save succeeds
  // without the old content being parseable, which makes it a way to recover.
  ok(db().save_note({bad.id, 1, "bad", paragraph_doc("fixed")}, 2));
  EXPECT_EQ(ok(db().get_note(bad.id))->plain_text, "fixed");
  EXPECT_EQ(ok(db().all_notes()).size(), 2u);
}

TEST_F(NoteTest, BadlyTypedOrEncodedColumnsAreErrorsNotCrashes) {
  Note n = make_note(folder_.id, "n", "", 1);
  // The casts put bytes that are not valid UTF-8 into text columns, since SQLite changes the type
  // without checking the encoding. The others store a wrong type: text and a fraction where
  // integers belong, and a blob as the title.
  const std::string updates[] = {
      "title = CAST(X'61FF62' AS TEXT)",
      "plain_text = CAST(X'C0AF' AS TEXT)",
      "content_json = CAST(X'22EDA08022' AS TEXT)",
      "revision = 'two'",
      "updated_at = 1.5",
      "title = X'00'",
  };
  for (const std::string& update : updates) {
    raw_sql("UPDATE notes SET " + update + " WHERE id = '" + n.id + "'");
    for (const NativeError& e :
         {err(db().get_note(n.id)), err(db().all_notes()), err(db().counts()),
          err(db().list_notes(
              {NoteScope::all(), std::nullopt, std::nullopt, {"updatedAt", "desc"}}))}) {
      EXPECT_EQ(e.code, "persistence") << update;
      EXPECT_EQ(e.message.rfind("SQLite error: ", 0), 0u) << e.message;
    }
    // Writing the row again repairs it.
    raw_sql(
        "UPDATE notes SET title = 'n', plain_text = '', content_json = '{}', revision = 1, "
        "updated_at = 1 WHERE id = '" +
        n.id + "'");
    // The repair sets each column the list damages, so the next case starts from a readable row;
    // this read confirms it.
    EXPECT_TRUE(ok(db().get_note(n.id)).has_value());
  }
}

}  // namespace
}  // namespace vx::testing
