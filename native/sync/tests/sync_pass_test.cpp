#include "sync_pass.h"

#include <gtest/gtest.h>

#include <functional>

#include "machine.h"
#include "sync_records.h"
#include "vx/sync.h"
#include "write_batches.h"

namespace vexalune::sync {
namespace {

using testing::doc;
using testing::fake_bridge;
using testing::fresh_backend;
using testing::kSeedTime;
using testing::Machine;
using testing::upserted;
using vx::testing::ok;

using Keys = std::vector<std::string>;

void edit(vx::Database& db, const std::string& id, const std::string& title, int64_t now) {
  std::optional<vx::Note> note = ok(db.get_note(id));
  ASSERT_TRUE(note.has_value());
  ok(db.save_note(vx::SaveNoteInput{id, note->revision, title, note->content}, now));
}

TEST(SyncPass, AFreshDemoLibraryPushesNothing) {
  auto backend = fresh_backend();
  Machine m;
  SyncReport r = m.pass(*backend);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.pushed, 0u);
  EXPECT_TRUE(upserted().empty());
  EXPECT_TRUE(m.shadow.seed_baseline_taken);
  EXPECT_EQ(m.shadow.seed_baseline.size(), 16u);
  EXPECT_TRUE(m.shadow.seed_baseline.count("Folder/inbox"));
  EXPECT_TRUE(m.shadow.seed_baseline.count("Note/seed-note-6"));
}

TEST(SyncPass, EditingSeedNote1PushesItsTwoAncestorsAndTheNote) {
  auto backend = fresh_backend();
  Machine m;
  m.pass(*backend);
  edit(m.db(), "seed-note-1", "Edited", kSeedTime + 10);
  SyncReport r = m.pass(*backend);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(upserted(), (Keys{"Folder/seed-folder-products", "Folder/seed-folder-vexalune",
                              "Note/seed-note-1"}));
  EXPECT_EQ(r.pushed, 3u);
  // Nothing changed since: the next pass sends nothing.
  r = m.pass(*backend);
  EXPECT_EQ(r.pushed, 0u);
  EXPECT_TRUE(upserted().empty());
  // A new folder under a folder the cloud has is sent alone; under an
  // untouched demo folder, with its ancestors up to the first one sent.
  vx::Folder a = ok(m.db().create_folder("A", "seed-folder-vexalune", kSeedTime + 20));
  vx::Folder b = ok(m.db().create_folder("B", "seed-folder-design", kSeedTime + 20));
  m.pass(*backend);
  Keys want{"Folder/" + a.id, "Folder/" + b.id, "Folder/seed-folder-design",
            "Folder/seed-folder-work"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(upserted(), want);
}

TEST(SyncPass, PushOrderAndErrorTextsWhenTheBridgeRefusesEverything) {
  auto backend = fresh_backend();
  Machine m;
  m.pass(*backend);
  vx::Note n = ok(m.db().create_note("inbox", "N", doc("x"), kSeedTime + 1));
  const uint8_t bytes[] = {1, 2, 3};
  vx::Attachment a = ok(m.db().add_attachment("a.png", "image/png", bytes, "att1", kSeedTime + 1));
  fake_bridge().reject_type = "*";
  fake_bridge().reject_error = "local save: disk full";
  SyncReport r = m.pass(*backend);
  const std::string why = ": vxck_upsert_record_json: local save: disk full";
  EXPECT_EQ(r.errors, (Keys{"folder inbox" + why, "attachment att1" + why, "note " + n.id + why}));
  EXPECT_EQ(r.pushed, 0u);
  EXPECT_FALSE(m.shadow.exchanged("Folder/inbox"));
  EXPECT_FALSE(m.shadow.exchanged("Attachment/att1"));
  EXPECT_FALSE(m.shadow.exchanged("Note/" + n.id));
  // Accepted again: everything goes, and the attachment only once.
  fake_bridge().reject_type.clear();
  r = m.pass(*backend);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(upserted(), (Keys{"Folder/inbox", "Attachment/att1", "Note/" + n.id}));
  EXPECT_EQ(m.shadow.digests.at("Attachment/att1"), "present");
  auto fields = vx::Json::parse(*fake_bridge().fields_of("Attachment", "att1"));
  EXPECT_EQ(fields["assetPath"], (m.dir() / "attachments" / "att1").string());
  EXPECT_EQ(fields["checksum"], a.checksum.value());
  ok(m.db().link_attachment(n.id, "att1"));
  m.pass(*backend);
  EXPECT_EQ(upserted(), (Keys{"Note/" + n.id}));
}

TEST(SyncPass, TheNoteSizeLimit) {
  auto backend = fresh_backend();
  Machine m;
  m.pass(*backend);
  vx::Folder f = ok(m.db().create_folder("Big", std::nullopt, kSeedTime + 1));
  const std::size_t base = canonical_text(doc("")).size();
  vx::Note at = ok(m.db().create_note(f.id, "At", doc(std::string(kMaxContentBytes - base, 'a')),
                                      kSeedTime + 1));
  vx::Note over = ok(m.db().create_note(
      f.id, "Over", doc(std::string(kMaxContentBytes - base + 1, 'a')), kSeedTime + 1));
  for (int pass = 0; pass < 2; ++pass) {
    SyncReport r = m.pass(*backend);
    EXPECT_EQ(r.errors, (Keys{"note \"Over\" is too large to sync (900001 bytes, limit 900000)"}));
    EXPECT_FALSE(m.shadow.exchanged("Note/" + over.id));
  }
  Keys sent = upserted();
  EXPECT_EQ(sent, (Keys{"Folder/" + f.id, "Note/" + at.id}));
  auto fields = vx::Json::parse(*fake_bridge().fields_of("Note", at.id));
  EXPECT_EQ(fields["contentJson"].get<std::string>().size(), kMaxContentBytes);
}

TEST(SyncPass, FoldersGoneHereAreDeletedInTheCloud) {
  auto backend = fresh_backend();
  Machine m;
  m.pass(*backend);
  vx::Folder synced = ok(m.db().create_folder("Synced", std::nullopt, kSeedTime + 1));
  m.pass(*backend);
  upserted();
  vx::Folder never = ok(m.db().create_folder("Never", std::nullopt, kSeedTime + 2));
  ok(m.db().delete_folder(never.id));
  ok(m.db().delete_folder(synced.id));
  SyncReport r = m.pass(*backend);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.deleted_in_icloud, 1u);
  ASSERT_EQ(fake_bridge().deletes.size(), 1u);
  EXPECT_EQ(fake_bridge().deletes[0], (std::pair<std::string, std::string>{"Folder", synced.id}));
  EXPECT_FALSE(m.shadow.exchanged("Folder/" + synced.id));
  // A trashed note is sent with its time; nothing is deleted for it.
  vx::Note n = ok(m.db().create_note("inbox", "T", doc("t"), kSeedTime + 3));
  m.pass(*backend);
  ok(m.db().set_trashed(n.id, true, kSeedTime + 4));
  upserted();
  m.pass(*backend);
  EXPECT_EQ(upserted(), (Keys{"Note/" + n.id}));
  EXPECT_FALSE(vx::Json::parse(*fake_bridge().fields_of("Note", n.id))["trashedAt"].is_null());
  EXPECT_EQ(fake_bridge().deletes.size(), 1u);
}

// The other machine's later edit must survive a fetch that failed here.
TEST(SyncPass, AFailedFetchDoesNotPushOverNewerRemoteEdits) {
  auto backend = fresh_backend();
  Machine a;
  Machine b;
  vx::Note n = ok(a.db().create_note("inbox", "First", doc("1"), kSeedTime + 1));
  a.pass(*backend);
  b.pass(*backend);
  ASSERT_TRUE(ok(b.db().get_note(n.id)).has_value());
  edit(a.db(), n.id, "Older edit on A", kSeedTime + 100);
  edit(b.db(), n.id, "Later edit on B", kSeedTime + 200);
  b.pass(*backend);
  upserted();

  // A's fetch fails; its new note goes out, its stale row waits.
  vx::Note fresh = ok(a.db().create_note("inbox", "New on A", doc("n"), kSeedTime + 300));
  fake_bridge().failing_fetches = 1;
  SyncReport r = a.pass(*backend);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0], "fetch: vxck_fetch_changed_json: CloudKit refresh timed out after 30 s");
  EXPECT_EQ(upserted(), (Keys{"Note/" + fresh.id}));

  // The next successful fetch brings B's later edit; both machines keep it.
  r = a.pass(*backend);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(ok(a.db().get_note(n.id))->title, "Later edit on B");
  b.pass(*backend);
  EXPECT_EQ(ok(b.db().get_note(n.id))->title, "Later edit on B");
  EXPECT_EQ(ok(b.db().get_note(fresh.id))->title, "New on A");
}

TEST(SyncPass, ASeedBaselineThatCannotBeTakenEndsThePass) {
  auto backend = fresh_backend();
  Machine m;
  // A demo row the store cannot read makes the baseline fail.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((m.dir() / "vexalune.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE notes SET content_json = '{' WHERE id = 'seed-note-2'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  fake_bridge().put_remote("Folder", "r", R"({"id":"r","name":"R","updatedAt":5})");
  SyncReport r = m.pass(*backend);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.applied, 0u);
  EXPECT_FALSE(m.shadow.seed_baseline_taken);
  EXPECT_EQ(m.shadow.token, 0);
}

// Turns that are always wanted: each turn runs `at` with its number, as a
// store command would while the pass lets it in.
class Interleaved : public Turns {
 public:
  explicit Interleaved(std::function<void(int)> at) : at_(std::move(at)) {}
  bool wanted() override { return true; }
  Failure give_turn() override {
    at_(turns++);
    return std::nullopt;
  }
  int turns = 0;

 private:
  std::function<void(int)> at_;
};

std::string cloud_title(const std::string& id) {
  std::optional<std::string> fields = fake_bridge().fields_of("Note", id);
  return fields ? vx::Json::parse(*fields).at("title").get<std::string>() : "";
}

// A save made here at any turn of a pass that pulls an older edit of the
// same note from the other machine: the save is never lost, and both
// machines and the cloud end with it.
TEST(SyncPassTurns, ASaveBetweenTwoStepsIsNeverOverwrittenByAnOlderRemoteEdit) {
  for (int at = 0;; ++at) {
    SCOPED_TRACE("save at turn " + std::to_string(at));
    auto backend = fresh_backend();
    Machine a;
    Machine b;
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
      ids.push_back(
          ok(a.db().create_note("inbox", "N" + std::to_string(i), doc("x"), kSeedTime + 1)).id);
    }
    a.pass(*backend);
    b.pass(*backend);
    for (const std::string& id : ids) edit(a.db(), id, "From A", kSeedTime + 100);
    a.pass(*backend);
    const std::string& target = ids[2];
    Interleaved turns([&](int turn) {
      if (turn == at) edit(b.db(), target, "From B", kSeedTime + 200);
    });
    SyncReport r = b.pass(*backend, &turns);
    EXPECT_TRUE(r.errors.empty());
    bool saved = at < turns.turns;
    if (!saved) break;  // every turn of the pass has been tried
    EXPECT_EQ(ok(b.db().get_note(target))->title, "From B");
    EXPECT_EQ(ok(b.db().get_note(ids[1]))->title, "From A");
    b.pass(*backend);
    a.pass(*backend);
    EXPECT_EQ(cloud_title(target), "From B");
    EXPECT_EQ(ok(a.db().get_note(target))->title, "From B");
    // Nothing is left to send on either side.
    upserted();
    EXPECT_EQ(a.pass(*backend).pushed + b.pass(*backend).pushed, 0u);
  }
}

// Rows written at any turn of a pass that pushes: what the cloud holds and
// what the shadow counts as sent agree, and the next pass sends the rest.
TEST(SyncPassTurns, WritesBetweenTheStepsOfAPushAreSentByThisPassOrTheNext) {
  for (int at = 0;; ++at) {
    SCOPED_TRACE("writes at turn " + std::to_string(at));
    auto backend = fresh_backend();
    Machine m;
    m.pass(*backend);
    vx::Folder gone = ok(m.db().create_folder("Gone", std::nullopt, kSeedTime + 1));
    m.pass(*backend);
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
      ids.push_back(
          ok(m.db().create_note("inbox", "N" + std::to_string(i), doc("x"), kSeedTime + 2)).id);
    }
    const uint8_t bytes[] = {1, 2, 3};
    std::string added;
    std::string moved_to;
    Interleaved turns([&](int turn) {
      if (turn != at) return;
      edit(m.db(), ids[1], "Edited during the pass", kSeedTime + 10);
      moved_to = ok(m.db().create_folder("New", std::nullopt, kSeedTime + 10)).id;
      ok(m.db().move_note(ids[0], moved_to, kSeedTime + 10));
      ok(m.db().delete_folder(gone.id));
      added = ok(m.db().create_note("inbox", "Added during the pass", doc("y"), kSeedTime + 10)).id;
      ok(m.db().add_attachment("a.png", "image/png", bytes, "att1", kSeedTime + 10));
      ok(m.db().link_attachment(ids[3], "att1"));
    });
    SyncReport r = m.pass(*backend, &turns);
    EXPECT_TRUE(r.errors.empty());
    if (at >= turns.turns) break;
    // No note reaches the cloud before its folder.
    for (const auto& [key, entry] : fake_bridge().records) {
      if (key.first != "Note") continue;
      std::string folder = vx::Json::parse(entry.fields_json).at("folderId").get<std::string>();
      EXPECT_TRUE(fake_bridge().records.count({"Folder", folder}))
          << key.second << " in " << folder;
    }
    m.pass(*backend);
    EXPECT_EQ(cloud_title(ids[1]), "Edited during the pass");
    EXPECT_EQ(cloud_title(added), "Added during the pass");
    EXPECT_TRUE(fake_bridge().fields_of("Attachment", "att1").has_value());
    EXPECT_EQ(vx::Json::parse(*fake_bridge().fields_of("Note", ids[3]))["attachmentIds"],
              R"(["att1"])");
    EXPECT_FALSE(fake_bridge().fields_of("Folder", gone.id).has_value());
    EXPECT_TRUE(fake_bridge().fields_of("Folder", moved_to).has_value());
    EXPECT_EQ(vx::Json::parse(*fake_bridge().fields_of("Note", ids[0]))["folderId"], moved_to);
    for (const std::string& id : {ids[0], ids[1], ids[2], ids[3], added}) {
      Outcome<std::optional<vx::RemoteNote>> read = read_remote_note(m.db(), id);
      ASSERT_TRUE(read.ok() && read.value().has_value());
      const std::optional<vx::RemoteNote>& here = read.value();
      EXPECT_EQ(m.shadow.digests.at(record_key(kNoteType, id)), digest(note_fields(*here)));
      EXPECT_EQ(vx::Json::parse(*fake_bridge().fields_of("Note", id)), note_fields(*here));
    }
    upserted();
    EXPECT_EQ(m.pass(*backend).pushed, 0u);
  }
}

// Notes received are written a batch at a time: far fewer commits than
// notes, every one of them stored, and whoever gets a turn between two steps
// finds what was received so far committed, not held in an open batch.
TEST(SyncPassBatches, NotesReceivedTakeFewCommitsAndAreStoredBeforeEachTurn) {
  constexpr int kNotes = 600;
  auto backend = fresh_backend();
  Machine a;
  Machine b;
  for (int i = 0; i < kNotes; ++i) {
    ok(a.db().create_note("inbox", "N" + std::to_string(i), doc("x"), kSeedTime + 1));
  }
  a.pass(*backend);
  const std::string all = std::to_string(ok(a.db().all_notes()).size());

  const int64_t before = b.db().change_count();
  SyncReport r = b.pass(*backend);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.applied, static_cast<uint64_t>(kNotes));
  EXPECT_LE(b.db().change_count() - before, 2 * (kNotes / WriteBatches::kMaxWrites + 1));
  EXPECT_EQ(vx::testing::query_text(b.dir() / "vexalune.db", "SELECT count(*) FROM notes"), all);

  Machine c;
  std::string seen;
  Interleaved turns([&](int) {
    // A second connection sees exactly what the pass's own connection sees.
    std::string stored =
        vx::testing::query_text(c.dir() / "vexalune.db", "SELECT count(*) FROM notes");
    EXPECT_EQ(stored, std::to_string(ok(c.db().all_notes()).size()));
    seen = stored;
  });
  r = c.pass(*backend, &turns);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_GT(turns.turns, kNotes);
  EXPECT_EQ(seen, all);
}

// A batch rolled back (its commit failed, or the pass stopped) takes the
// shadow's entries and the count of applied notes back with it.
TEST(SyncPassBatches, ARolledBackBatchLeavesTheShadowAndTheCountAsTheyWere) {
  Machine m;
  m.shadow.digests["Note/kept"] = "before";
  SyncReport report;
  report.applied = 3;
  WriteBatches batches(m.db(), m.shadow, report);
  vx::RemoteNote note;
  note.folder_id = "inbox";
  note.content = doc("x");
  for (const char* id : {"kept", "new"}) {
    note.id = id;
    batches.before_write("Note/" + note.id);
    ok(m.db().apply_remote_note(note));
    m.shadow.digests["Note/" + note.id] = "after";
    report.applied += 1;
  }
  batches.roll_back();
  EXPECT_EQ(m.shadow.digests.at("Note/kept"), "before");
  EXPECT_EQ(m.shadow.digests.count("Note/new"), 0u);
  EXPECT_EQ(report.applied, 3u);
  EXPECT_FALSE(ok(m.db().get_note("new")).has_value());
  // Nothing is left open: the next batch commits.
  batches.before_write("Note/new");
  ok(m.db().apply_remote_note(note));
  batches.commit();
  EXPECT_TRUE(ok(m.db().get_note("new")).has_value());
}

}  // namespace
}  // namespace vexalune::sync
