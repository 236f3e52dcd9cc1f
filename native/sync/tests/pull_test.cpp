/*
 * Checks what a pull does to the library and the shadow: which side wins a conflict, in what order
 * records are applied, which records are refused, and how a record waits for something it names.
 * PullTest hands records straight to pull, while ArrivalOrderTest puts them in the fake bridge and
 * runs whole passes, so that the token and the waiting list take part. The shadow's digests decide
 * whether a row counts as changed here, so tests that need an exchanged row write its digest
 * themselves. The fake bridge is shared by the process, and fresh_backend empties it.
 */
#include "pull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "machine.h"
#include "shadow_file.h"
#include "sync_records.h"

namespace vexalune::sync {
namespace {

using testing::doc;
using testing::fresh_backend;
using testing::kSeedTime;
using testing::Machine;
using testing::upserted;
using vx::testing::ok;

using Keys = std::vector<std::string>;

WireRecord record(std::string_view type, const std::string& name, vx::Json fields) {
  return WireRecord{std::string(type), name, std::move(fields)};
}

WireRecord folder_record(const vx::Folder& f) {
  return record(kFolderType, f.id, folder_fields(f));
}

WireRecord note_record(const vx::RemoteNote& n) {
  return record(kNoteType, n.id, note_fields(n));
}

// Everything but id, title and update time is fixed. The folder is "inbox", which a seeded library
// has, and `updated` is the time that decides a conflict.
vx::RemoteNote remote_note(const std::string& id, const std::string& title, int64_t updated) {
  vx::RemoteNote n;
  n.id = id;
  n.folder_id = "inbox";
  n.title = title;
  n.content = doc(title);
  n.content_version = 1;
  n.created_at = 1;
  n.updated_at = updated;
  return n;
}

// The note must exist, as the optional is dereferenced unchecked. The result has the form the
// engine exchanges, so its digest can be compared with one in the shadow.
vx::RemoteNote local_of(Machine& m, const std::string& id) {
  return local_note(*ok(m.db().get_note(id)), ok(m.db().note_attachment_ids(id)));
}

// Every folder and note of the library as the cloud holds it after an
// exchange.
std::vector<WireRecord> records_of(Machine& m) {
  std::vector<WireRecord> out;
  for (const vx::Folder& f : ok(m.db().list_folders())) out.push_back(folder_record(f));
  for (const vx::Note& n : ok(m.db().all_notes())) out.push_back(note_record(local_of(m, n.id)));
  return out;
}

// Marks every row of the library as exchanged, as after a pass.
void exchange_all_of(Machine& m) {
  // The pass runs first, to take the seed baseline. The loop then records a digest for each folder
  // and note, whether or not the pass sent it. The backend made here empties the fake bridge, so a
  // test that needs records in it must put them there afterwards.
  auto backend = fresh_backend();
  m.pass(*backend);
  for (const WireRecord& r : records_of(m)) {
    m.shadow.digests[record_key(r.record_type, r.record_name)] = digest(r.fields);
  }
}

// Runs the pull alone, without the push that sync_with adds, so the shadow can be examined as the
// pull left it. The view is read from the cache before the pull and settled after it, and `local`
// points into the cache, which has to outlive the call.
SyncReport pull_into(Machine& m, FetchResult fetched) {
  SyncReport report;
  Local* local = m.cache.read_local(m.db(), m.shadow).value();
  pull(m.db(), *local, m.shadow, std::move(fetched), report);
  (void)m.cache.settle(m.db());
  return report;
}

class PullTest : public ::testing::Test {
 protected:
  // One pull of these records and deletions over the machine's view.
  SyncReport run(std::vector<WireRecord> records, std::vector<RecordRef> deleted = {},
                 int64_t next_token = 9) {
    // The default token 9 differs from the values the tests set beforehand, so a test can tell
    // whether the pull moved the token.
    return pull_into(m, FetchResult{std::move(records), std::move(deleted), next_token, {}});
  }

  void exchange_all() { exchange_all_of(m); }
  vx::RemoteNote local(const std::string& id) { return local_of(m, id); }

  Machine m;
};

TEST_F(PullTest, ConflictRules) {
  exchange_all();
  vx::Note n = ok(m.db().create_note("inbox", "Local", doc("l"), 1000));
  // The digest of revision 1 marks the note as exchanged. The save at 2000 on the next line then
  // makes the row differ from it, which is what counts as a change made here.
  m.shadow.digests["Note/" + n.id] = digest(note_fields(local(n.id)));
  ok(m.db().save_note({n.id, 1, "Local edit", doc("l")}, 2000));

  // Both changed, the remote one later: it wins, and the stored row's digest
  // is recorded.
  SyncReport r = run({note_record(remote_note(n.id, "Remote later", 2001))});
  EXPECT_EQ(r.applied, 1u);
  EXPECT_EQ(ok(m.db().get_note(n.id))->title, "Remote later");
  EXPECT_EQ(m.shadow.digests.at("Note/" + n.id), digest(note_fields(local(n.id))));
  EXPECT_EQ(m.shadow.token, 9);

  // Both changed, equal times: the local row stays, and the pass sends it.
  ok(m.db().save_note({n.id, 3, "Local again", doc("l")}, 3000));
  // From here the whole pass runs instead of the pull alone, because only the pass pushes the row
  // that stayed.
  auto backend = fresh_backend();
  r = sync_with(m.db(), *backend, m.shadow,
                FetchResult{{note_record(remote_note(n.id, "Remote tie", 3000))}, {}, 9, {}},
                m.cache);
  EXPECT_EQ(r.applied, 0u);
  EXPECT_EQ(ok(m.db().get_note(n.id))->title, "Local again");
  // The note is the one record sent: exchange_all gave the other rows matching digests, so none of
  // them looks changed.
  EXPECT_EQ(upserted(), (Keys{"Note/" + n.id}));
  EXPECT_EQ(vx::Json::parse(*testing::fake_bridge().fields_of("Note", n.id))["title"],
            "Local again");

  // Both sides hold the same content: only the digest is recorded.
  vx::RemoteNote same = local(n.id);
  r = run({note_record(same)});
  EXPECT_EQ(r.applied, 0u);
  // Creating the note gave revision 1, the first save 2, the pull's write 3 and the second save 4.
  // Still 4 means that the pull did not write the row.
  EXPECT_EQ(ok(m.db().get_note(n.id))->revision, 4);
  EXPECT_EQ(m.shadow.digests.at("Note/" + n.id), digest(note_fields(same)));

  // A record this machine exchanged comes back: nothing happens.
  r = run({note_record(same)});
  EXPECT_EQ(r.applied, 0u);
  EXPECT_EQ(ok(m.db().get_note(n.id))->revision, 4);
}

TEST_F(PullTest, AnUntouchedSeedRowTakesAnOlderRemoteVersion) {
  auto backend = fresh_backend();
  m.pass(*backend);  // takes the baseline
  // The edited copies keep everything but the name or title and the time. Their time is 5 against
  // a local time near 1700000000000, so a comparison of times alone would refuse both.
  vx::Folder inbox = ok(m.db().get_folder("inbox"));
  inbox.name = "Posteingang";
  inbox.updated_at = 5;  // far older than the local row
  vx::RemoteNote note = local("seed-note-4");
  note.title = "Older remote";
  note.updated_at = 5;
  SyncReport r = run({folder_record(inbox), note_record(note)});
  EXPECT_EQ(r.applied, 2u);
  EXPECT_EQ(ok(m.db().get_folder("inbox")).name, "Posteingang");
  EXPECT_EQ(ok(m.db().get_note("seed-note-4"))->title, "Older remote");
  // Changed here, an older remote version loses.
  ok(m.db().rename_folder("seed-folder-research", "Mine", kSeedTime + 50));
  // The rename made the row differ from its baseline, so now the times decide. The local row has
  // kSeedTime + 50: the remote version at + 10 loses, and the one at + 51 further down wins.
  vx::Folder research = ok(m.db().get_folder("seed-folder-research"));
  research.name = "Theirs";
  research.updated_at = kSeedTime + 10;
  r = run({folder_record(research)});
  EXPECT_EQ(r.applied, 0u);
  EXPECT_EQ(ok(m.db().get_folder("seed-folder-research")).name, "Mine");
  // A remote folder one millisecond later wins.
  research.updated_at = kSeedTime + 51;
  r = run({folder_record(research)});
  EXPECT_EQ(r.applied, 1u);
  EXPECT_EQ(ok(m.db().get_folder("seed-folder-research")).name, "Theirs");
}

TEST_F(PullTest, FoldersArriveParentsFirst) {
  // The child is handed over before its parent, so applying records in the order given would find
  // no parent for it. The other two folders name each other, so neither can come after its parent.
  vx::Folder child{"child", "parent", "Child", 0, 1, 1, std::nullopt};
  vx::Folder parent{"parent", std::nullopt, "Parent", 0, 1, 1, std::nullopt};
  vx::Folder a{"cyc-a", "cyc-b", "A", 0, 1, 1, std::nullopt};
  vx::Folder b{"cyc-b", "cyc-a", "B", 0, 1, 1, std::nullopt};
  SyncReport r =
      run({folder_record(child), folder_record(parent), folder_record(a), folder_record(b)});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.applied, 4u);
  EXPECT_EQ(ok(m.db().get_folder("child")).parent_id, "parent");
  // The cycle is decided last, in record order: A at the top, B under A.
  EXPECT_EQ(ok(m.db().get_folder("cyc-a")).parent_id, std::nullopt);
  // When A was stored B was not there yet, so A lost its parent. B then found A in place and kept
  // its own, which breaks the cycle.
  EXPECT_EQ(ok(m.db().get_folder("cyc-b")).parent_id, "cyc-a");
  // The stored row's digest, not the record's, is what the shadow keeps.
  EXPECT_NE(m.shadow.digests.at("Folder/cyc-a"), digest(folder_fields(a)));
}

TEST_F(PullTest, RefusedRecordsKeepTheToken) {
  struct Case {
    WireRecord rec;
    std::string error;
  };
  vx::Json note = note_fields(remote_note("n", "N", 5));
  // Both helpers take the fields by value, so each case alters its own copy and the shared `note`
  // and `folder` stay complete.
  auto without = [](vx::Json f, const char* key) {
    f.erase(key);
    return f;
  };
  auto with = [](vx::Json f, const char* key, vx::Json v) {
    f[key] = std::move(v);
    return f;
  };
  // These two members are enough for a folder to be accepted, so each folder case fails for the
  // one thing it changes.
  const vx::Json folder{{"name", "F"}, {"updatedAt", 3}};
  // The texts are compared as prefixes. Those ending in a colon and a space are followed by the
  // parser's own message, which is not checked. An updatedAt of "3" is text, not a number, and
  // counts as missing.
  const Case cases[] = {
      {record(kFolderType, "f", without(folder, "name")), "Folder record without name"},
      {record(kFolderType, "f", with(folder, "updatedAt", "3")), "Folder record without updatedAt"},
      {record(kAttachmentType, "att", vx::Json::object()),
       "Attachment att arrived without its file"},
      {record(kNoteType, "n", without(note, "contentJson")), "Note record without contentJson"},
      {record(kNoteType, "n", with(note, "contentJson", "{")), "Note n has unreadable content: "},
      {record(kNoteType, "n", with(note, "attachmentIds", "[1]")),
       "Note n has unreadable attachmentIds: "},
      {record(kNoteType, "n", without(note, "folderId")), "Note record without folderId"},
      {record(kNoteType, "n", without(note, "updatedAt")), "Note record without updatedAt"},
      {record(kFolderType, "bad/id", folder), "Unsafe attachment id: bad/id"},
  };
  for (const Case& c : cases) {
    // The pull is offered token 9 and must leave 3, so that the next fetch asks from the same
    // point and the refused record comes again. The token is set anew for each case, so one case
    // cannot hide another's failure.
    m.shadow.token = 3;
    SyncReport r = run({c.rec});
    ASSERT_EQ(r.errors.size(), 1u) << c.error;
    EXPECT_EQ(r.errors[0].rfind(c.error, 0), 0u) << r.errors[0];
    EXPECT_EQ(m.shadow.token, 3) << c.error;
    EXPECT_EQ(r.applied, 0u);
  }
}

TEST_F(PullTest, HowMembersAreRead) {
  vx::Json f{{"name", "F"}, {"updatedAt", 3}, {"siblingOrder", "4"}, {"createdAt", 1.9}};
  SyncReport r = run({record(kFolderType, "f1", f)});
  ASSERT_TRUE(r.errors.empty());
  vx::Folder stored = ok(m.db().get_folder("f1"));
  // The text "4" is not read as a number and gives the default 0, while 1.9 loses its fraction and
  // gives 1. Neither one refuses the record, unlike a bad name or updatedAt.
  EXPECT_EQ(stored.sibling_order, 0);
  EXPECT_EQ(stored.created_at, 1);
  // The value is 2^64 - 1, which does not fit, and is held at the upper limit instead of wrapping
  // to -1. In the same way -1e300 is held at the lower limit, and -2.7 is cut toward zero to -2.
  EXPECT_EQ(integer_member(vx::Json::parse(R"({"x":18446744073709551615})"), "x"), INT64_MAX);
  EXPECT_EQ(integer_member(vx::Json::parse(R"({"x":-1e300})"), "x"), INT64_MIN);
  EXPECT_EQ(integer_member(vx::Json::parse(R"({"x":-2.7})"), "x"), -2);
  EXPECT_EQ(integer_member(vx::Json::parse(R"({"x":null})"), "x"), std::nullopt);
  // attachmentIds that are not text give an empty list.
  vx::Json note = note_fields(remote_note("n2", "N", 5));
  // The member is a JSON array here and not text holding one. That counts as no attachments, while
  // text that holds a wrong list, such as "[1]", refuses the record.
  note["attachmentIds"] = vx::Json::array({"a"});
  r = run({record(kNoteType, "n2", note)});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.applied, 1u);
  // Other record types are ignored, and the token moves.
  m.shadow.token = 0;
  // A type the pull does not know must not hold the token back, or each later fetch would bring
  // the same record again.
  r = run({record("Tag", "t", vx::Json::object())}, {}, 12);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(m.shadow.token, 12);
}

TEST_F(PullTest, AttachmentsAreAppliedOncePerKey) {
  const std::filesystem::path download = m.dir() / "download.bin";
  // The file has to exist before the pull, since the attachment's bytes are taken from assetPath.
  std::ofstream(download, std::ios::binary) << "abc";
  vx::Json f{{"assetPath", download.string()}, {"originalName", "a.bin"}, {"mediaType", "x/y"}};
  vx::RemoteNote n = remote_note("with-att", "W", 5);
  n.attachment_ids = {"att9"};
  // The note stands first in the answer although it names the attachment, so the link checked
  // below depends on the pull's own order and not on the list's.
  SyncReport r = run({note_record(n), record(kAttachmentType, "att9", f)});
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.applied, 2u);
  EXPECT_EQ(m.shadow.digests.at("Attachment/att9"), "present");
  // Applied before the note in the same answer, so the note is linked.
  EXPECT_EQ(ok(m.db().note_attachment_ids("with-att")), (Keys{"att9"}));
  f["originalName"] = "changed.bin";
  // The key is already in the shadow, so the record is skipped whatever its fields say, and the
  // new name does not count as a change.
  r = run({record(kAttachmentType, "att9", f)});
  EXPECT_EQ(r.applied, 0u);
}

TEST_F(PullTest, FolderDeletions) {
  exchange_all();
  // Creates a folder and records its digest at once, so it counts as exchanged and unchanged until
  // the test alters it.
  auto make = [&](const std::string& name, std::optional<std::string> parent) {
    vx::Folder f = ok(m.db().create_folder(name, parent, 10));
    m.shadow.digests[record_key(kFolderType, f.id)] = digest(folder_fields(f));
    return f;
  };
  vx::Folder parent = make("Parent", std::nullopt);
  vx::Folder child = make("Child", parent.id);
  vx::Folder renamed = make("Renamed", std::nullopt);
  vx::Folder holding = make("Holding", std::nullopt);
  // The rename comes after the digest was recorded, so this folder has a local change that its
  // deletion in the cloud must not destroy.
  ok(m.db().rename_folder(renamed.id, "New name", 20));
  // A note in the trash still counts as content, so its folder has to stay.
  vx::Note trashed = ok(m.db().create_note(holding.id, "T", doc("t"), 10));
  ok(m.db().set_trashed(trashed.id, true, 11));
  // A digest with no folder behind it: the deletion has nothing to remove here but must still
  // clear the entry.
  m.shadow.digests["Folder/gone"] = "0123456789abcdef";

  auto del = [](const std::string& id) { return RecordRef{"Folder", id}; };
  SyncReport r = run({}, {del(parent.id), del(child.id), del(renamed.id), del(holding.id),
                          del("gone"), RecordRef{"Note", trashed.id}});
  EXPECT_TRUE(r.errors.empty());
  // The two are Parent and Child. Parent is named first while it still holds Child, so the result
  // must not depend on the order in which deletions are listed.
  EXPECT_EQ(r.deleted_here, 2u);
  EXPECT_FALSE(ok(m.db().list_folders()).empty());
  for (const vx::Folder& f : ok(m.db().list_folders())) {
    EXPECT_NE(f.id, parent.id);
    EXPECT_NE(f.id, child.id);
  }
  EXPECT_EQ(ok(m.db().get_folder(renamed.id)).name, "New name");
  // The deletion list names this note too, but a note is not removed by it.
  EXPECT_TRUE(ok(m.db().get_note(trashed.id)).has_value());
  // The entry goes for the folders that were kept as well. Without a digest they look like rows
  // the cloud has not seen, which is why the push below sends them.
  for (const std::string& id : {parent.id, child.id, renamed.id, holding.id, std::string("gone")}) {
    EXPECT_FALSE(m.shadow.exchanged("Folder/" + id)) << id;
  }
  // Kept folders go back to the cloud with the pass's push.
  auto backend = fresh_backend();
  SyncReport pushed = sync_with(m.db(), *backend, m.shadow, FetchResult{}, m.cache);
  Keys sent = upserted();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "Folder/" + renamed.id), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "Folder/" + holding.id), sent.end());
  EXPECT_TRUE(pushed.errors.empty());
}

// The bridge answers a fetch with every mirrored record, or with only those
// changed after the token: over the same library and shadow, both pulls
// leave the same folders, notes, shadow and report.
TEST(PullOfChanges, LeavesWhatTheWholeMirrorLeaves) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> here;  // what this machine did after the exchange
    std::function<std::vector<WireRecord>(Machine&)> changed;  // on the server meanwhile
    std::vector<RecordRef> deleted;
  };
  // save_note needs the revision the row has now, so it is read just before the save.
  auto save = [](Machine& m, const std::string& id, const std::string& title, int64_t at) {
    vx::Note n = *ok(m.db().get_note(id));
    ok(m.db().save_note({id, n.revision, title, doc(title)}, at));
  };
  // Starts from the row as this machine holds it and changes title, content and time, as another
  // machine would after receiving it. The row itself is not touched.
  auto remote_edit = [](Machine& m, const std::string& id, const std::string& title, int64_t at) {
    vx::RemoteNote n = local_of(m, id);
    n.title = title;
    n.content = doc(title);
    n.updated_at = at;
    return note_record(n);
  };
  // 100 seconds after the seed time, so an edit made at `later` is newer than the seed rows, and
  // `later + 1` is newer by the smallest step.
  const int64_t later = kSeedTime + 100000;
  const std::vector<Case> cases = {
      {"nothing changed", [](Machine&) {}, [](Machine&) { return std::vector<WireRecord>{}; }, {}},
      {"a remote edit",
       [](Machine&) {},
       [&](Machine& m) { return std::vector{remote_edit(m, "seed-note-4", "Theirs", later)}; },
       {}},
      {"an edit here and a remote edit of another note",
       [&](Machine& m) { save(m, "seed-note-4", "Mine", later); },
       [&](Machine& m) { return std::vector{remote_edit(m, "seed-note-1", "Theirs", later)}; },
       {}},
      {"both edited one note, the remote edit later",
       [&](Machine& m) { save(m, "seed-note-4", "Mine", later); },
       [&](Machine& m) { return std::vector{remote_edit(m, "seed-note-4", "Theirs", later + 1)}; },
       {}},
      {"both edited one note, the edit here later",
       [&](Machine& m) { save(m, "seed-note-4", "Mine", later + 1); },
       [&](Machine& m) { return std::vector{remote_edit(m, "seed-note-4", "Theirs", later)}; },
       {}},
      {"a folder renamed here, a note moved on the server",
       [](Machine& m) { ok(m.db().rename_folder("seed-folder-research", "Mine", later)); },
       [&](Machine& m) {
         vx::RemoteNote n = local_of(m, "seed-note-1");
         n.folder_id = "inbox";
         n.updated_at = later;
         return std::vector{note_record(n)};
       },
       {}},
      {"a folder deleted on the server that still holds notes here",
       [](Machine&) {},
       [](Machine&) { return std::vector<WireRecord>{}; },
       {RecordRef{std::string(kFolderType), "seed-folder-research"}}},
      {"a refused record keeps the token",
       [&](Machine& m) { save(m, "seed-note-2", "Mine", later); },
       [&](Machine& m) {
         // One record of the two is refused and the other is good, so both pulls must also agree
         // on what happens to the good one while the token stays.
         WireRecord bad = remote_edit(m, "seed-note-4", "Theirs", later);
         bad.fields.erase("contentJson");
         return std::vector{bad, remote_edit(m, "seed-note-1", "Theirs", later)};
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two libraries seeded at the same time and exchanged in the same way start out equal. One
    // gets the whole mirror and the other only the changes, so a difference at the end comes from
    // the pull.
    Machine whole;
    Machine changes;
    exchange_all_of(whole);
    exchange_all_of(changes);
    // The mirror: every exchanged record, the changed ones replaced, in the
    // bridge's order of record names.
    std::vector<WireRecord> changed = c.changed(whole);
    std::vector<WireRecord> mirror;
    // Records that also stand in `changed` are left out here and added after the loop in their new
    // form, so the mirror holds each record once.
    for (WireRecord& r : records_of(whole)) {
      bool replaced = std::any_of(changed.begin(), changed.end(), [&](const WireRecord& x) {
        return x.record_type == r.record_type && x.record_name == r.record_name;
      });
      if (!replaced) mirror.push_back(std::move(r));
    }
    mirror.insert(mirror.end(), changed.begin(), changed.end());
    // Only the names are compared. The sort is stable, so records of different types that share a
    // name keep their order from one run to the next.
    std::stable_sort(mirror.begin(), mirror.end(), [](const WireRecord& a, const WireRecord& b) {
      return a.record_name < b.record_name;
    });
    std::stable_sort(changed.begin(), changed.end(), [](const WireRecord& a, const WireRecord& b) {
      return a.record_name < b.record_name;
    });
    // The local edits come after `changed` was built. remote_edit copies the row from the library,
    // so in the other order the server's version would already contain the edit made here.
    c.here(whole);
    c.here(changes);
    const int64_t before = whole.shadow.token;
    // Both pulls get the same deletions and the same next token, so the answers differ only in the
    // unchanged records that the first one repeats.
    SyncReport a = pull_into(whole, FetchResult{mirror, c.deleted, before + 7, {}});
    SyncReport b = pull_into(changes, FetchResult{changed, c.deleted, before + 7, {}});
    EXPECT_EQ(a.applied, b.applied);
    EXPECT_EQ(a.deleted_here, b.deleted_here);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(ok(whole.db().list_folders()), ok(changes.db().list_folders()));
    EXPECT_EQ(ok(whole.db().all_notes()), ok(changes.db().all_notes()));
    // The shadow carries the token as well as the digests, so this also shows that a refused
    // record held the token in both.
    EXPECT_EQ(whole.shadow, changes.shadow);
  }
}

// Records that arrive before what they name, over answers that carry only
// what changed: each is applied again once that arrives, in either order.
class ArrivalOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { backend = fresh_backend(); }

  // One record made on another machine, then one pass here.
  SyncReport arrives(std::string_view type, const std::string& name, const vx::Json& fields) {
    // The record goes into the fake bridge's mirror and reaches the library through a real fetch.
    // That fetch also asks for the waiting records, which is how an earlier arrival gets its
    // second chance.
    testing::fake_bridge().put_remote(std::string(type), name, fields.dump());
    SyncReport r = m.pass(*backend);
    EXPECT_EQ(r.errors, std::vector<std::string>{});
    return r;
  }
  void picture_arrives(const std::string& id) {
    const std::filesystem::path file = m.dir() / ("download-" + id);
    // The file is written before the record is announced, because the pass reads it while it
    // applies the attachment.
    std::ofstream(file, std::ios::binary) << "bytes of " << id;
    arrives(kAttachmentType, id,
            {{"id", id},
             {"assetPath", file.string()},
             {"originalName", id + ".png"},
             {"mediaType", "image/png"},
             {"createdAt", 3}});
  }
  void folder_arrives(const std::string& id, std::optional<std::string> parent) {
    vx::Folder f;
    f.id = id;
    f.name = "Folder " + id;
    f.parent_id = std::move(parent);
    f.created_at = 4;
    f.updated_at = 4;
    arrives(kFolderType, id, folder_fields(f));
  }
  void note_arrives(const std::string& id, const std::string& folder, Keys pictures) {
    vx::RemoteNote n = remote_note(id, "Note " + id, 6);
    n.folder_id = folder;
    n.attachment_ids = std::move(pictures);
    arrives(kNoteType, id, note_fields(n));
  }
  std::optional<std::string> parent_of(const std::string& id) {
    for (const vx::Folder& f : ok(m.db().list_folders())) {
      if (f.id == id) return f.parent_id;
    }
    // No parent and no such folder both return an empty value, so the second is reported as a
    // failure and cannot pass for a folder at the top.
    ADD_FAILURE() << "no folder " << id;
    return std::nullopt;
  }

  Machine m;
  std::unique_ptr<BridgeClient> backend;
};

TEST_F(ArrivalOrderTest, ANoteGetsItsPicturesWhicheverComesFirst) {
  // The note first: stored without the links, and waiting for them.
  note_arrives("n1", "inbox", {"p1", "p2"});
  EXPECT_EQ(ok(m.db().note_attachment_ids("n1")), Keys{});
  EXPECT_TRUE(m.shadow.waiting.count("Note/n1"));
  picture_arrives("p1");
  EXPECT_EQ(ok(m.db().note_attachment_ids("n1")), (Keys{"p1"}));
  // p1 is linked but p2 is still missing, so the note has to keep waiting; leaving the list at the
  // first arrival would lose the second link.
  EXPECT_TRUE(m.shadow.waiting.count("Note/n1"));
  picture_arrives("p2");
  EXPECT_EQ(ok(m.db().note_attachment_ids("n1")), (Keys{"p1", "p2"}));
  EXPECT_TRUE(m.shadow.waiting.empty());
  // Nothing waits: a later answer asks for nothing again, and the note's
  // own push never went out.
  const std::size_t asked = testing::fake_bridge().record_fetches.size();
  picture_arrives("p3");
  EXPECT_EQ(testing::fake_bridge().record_fetches.size(), asked);
  // While it waited, the stored note had fewer links than the cloud's record. That difference must
  // not be taken for an edit made here.
  EXPECT_EQ(upserted(), Keys{});

  // The picture first: linked at once, nothing waits.
  picture_arrives("p4");
  note_arrives("n2", "inbox", {"p4"});
  EXPECT_EQ(ok(m.db().note_attachment_ids("n2")), (Keys{"p4"}));
  EXPECT_TRUE(m.shadow.waiting.empty());
}

TEST_F(ArrivalOrderTest, AFolderGetsItsParentWhicheverComesFirst) {
  folder_arrives("child", "parent");
  // Until its parent is known the folder stands at the top level, and its place in the waiting
  // list is what lets the next pass move it.
  EXPECT_EQ(parent_of("child"), std::nullopt);
  EXPECT_TRUE(m.shadow.waiting.count("Folder/child"));
  folder_arrives("parent", std::nullopt);
  EXPECT_EQ(parent_of("child"), "parent");
  EXPECT_TRUE(m.shadow.waiting.empty());

  folder_arrives("parent2", std::nullopt);
  folder_arrives("child2", "parent2");
  EXPECT_EQ(parent_of("child2"), "parent2");
  EXPECT_TRUE(m.shadow.waiting.empty());
  EXPECT_EQ(upserted(), Keys{});
}

TEST_F(ArrivalOrderTest, ANoteLeavesTheInboxWhenItsFolderArrives) {
  note_arrives("n1", "later", {});
  // A note cannot be stored under a folder that is not there, so it stands in the inbox for now.
  // The cloud's record still names "later", and applying it again moves the note.
  EXPECT_EQ(ok(m.db().get_note("n1"))->folder_id, "inbox");
  EXPECT_TRUE(m.shadow.waiting.count("Note/n1"));
  folder_arrives("later", std::nullopt);
  EXPECT_EQ(ok(m.db().get_note("n1"))->folder_id, "later");
  EXPECT_TRUE(m.shadow.waiting.empty());

  folder_arrives("first", std::nullopt);
  note_arrives("n2", "first", {});
  EXPECT_EQ(ok(m.db().get_note("n2"))->folder_id, "first");
  EXPECT_TRUE(m.shadow.waiting.empty());
}

TEST_F(ArrivalOrderTest, AWaitingNoteEditedHereKeepsTheEditAndWaitsNoMore) {
  note_arrives("n1", "inbox", {"p1"});
  ASSERT_TRUE(m.shadow.waiting.count("Note/n1"));
  // The edit at 9000 is newer than the remote note's time 6, so when the waiting record is applied
  // again it loses. The entry is then dropped, as the record has nothing more to bring.
  ok(m.db().save_note({"n1", ok(m.db().get_note("n1"))->revision, "Mine", doc("mine")}, 9000));
  picture_arrives("p1");
  EXPECT_EQ(ok(m.db().get_note("n1"))->title, "Mine");
  EXPECT_TRUE(m.shadow.waiting.empty());
}

// A note made with a picture on one machine reaches another before the
// picture does, and is edited there meanwhile: the edit keeps the picture,
// and once it arrives both machines hold the link and the same record.
TEST(ArrivalBeforeAnEdit, TheEditKeepsThePictureNotHereYet) {
  struct Case {
    std::string picture;  // below or above every note id in the answer order
    bool edit_sent_before;
  };
  // The picture's id decides whether it comes before or after the note in an answer sorted by
  // name, so both orders are run, each with the edit sent before the picture arrives and with it
  // still unsent.
  for (const Case& c : {Case{"0-picture", true}, Case{"zz-picture", true}, Case{"0-picture", false},
                        Case{"zz-picture", false}}) {
    SCOPED_TRACE(c.picture + (c.edit_sent_before ? " edit sent first" : " edit unsent"));
    auto backend = fresh_backend();
    Machine b;
    Machine here;
    // Both machines take their seed baseline before anything is made, so the later passes carry
    // only the trip note and its picture.
    b.pass(*backend);
    here.pass(*backend);

    vx::Note n = ok(b.db().create_note("inbox", "Trip", doc("x"), kSeedTime + 1));
    const uint8_t bytes[] = {7, 8, 9};
    ok(b.db().add_attachment("p.png", "image/png", bytes, c.picture, kSeedTime + 2));
    ok(b.db().link_attachment(n.id, c.picture));
    // The document itself shows the picture by its id. That reference survives on the other
    // machine even while the link cannot be stored there.
    vx::Json shows =
        vx::Json::parse(R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" +
                        c.picture + R"("}}]})");
    ok(b.db().save_note({n.id, n.revision, "Trip", shows}, kSeedTime + 3));
    EXPECT_EQ(b.pass(*backend).errors, Keys{});

    // The picture is held back: the note arrives alone.
    auto& mirror = testing::fake_bridge().records;
    // extract takes the entry out of the mirror but keeps its fields in `held`, so the same record
    // can be put back later.
    auto held = mirror.extract({std::string(kAttachmentType), c.picture});
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(here.pass(*backend).errors, Keys{});
    ASSERT_EQ(ok(here.db().note_attachment_ids(n.id)), Keys{});
    ASSERT_TRUE(here.shadow.waiting.count("Note/" + n.id));

    // The edit changes only the title and keeps the content as it arrived. Its time, kSeedTime +
    // 10, is later than the + 3 of the version from the other machine.
    vx::Note arrived = *ok(here.db().get_note(n.id));
    ok(here.db().save_note({n.id, arrived.revision, "Trip (edited)", arrived.content},
                           kSeedTime + 10));
    if (c.edit_sent_before) {
      EXPECT_EQ(here.pass(*backend).errors, Keys{});
      vx::Json sent = vx::Json::parse(*testing::fake_bridge().fields_of("Note", n.id));
      EXPECT_EQ(sent.at("title"), "Trip (edited)");
      // The link is not stored here yet, but the record sent must still name the picture, or the
      // edit would remove it for the other machine.
      EXPECT_EQ(sent.at("attachmentIds"), R"([")" + c.picture + R"("])");
      // Not sent again while the picture is still on its way.
      upserted();
      // The call above emptied the list of upserts, so whatever is found after this pass was sent
      // by this pass.
      EXPECT_EQ(here.pass(*backend).errors, Keys{});
      EXPECT_EQ(upserted(), Keys{});
      EXPECT_TRUE(here.shadow.waiting.count("Note/" + n.id));
    }

    testing::fake_bridge().put_remote(std::string(kAttachmentType), c.picture,
                                      held.mapped().fields_json);
    // This pass brings the picture and, where the edit was still unsent, sends it. The second lets
    // the other machine receive the edit, and the third takes back whatever that machine may have
    // sent.
    EXPECT_EQ(here.pass(*backend).errors, Keys{});
    EXPECT_EQ(b.pass(*backend).errors, Keys{});
    EXPECT_EQ(here.pass(*backend).errors, Keys{});

    for (Machine* m : {&b, &here}) {
      EXPECT_EQ(ok(m->db().note_attachment_ids(n.id)), Keys{c.picture});
      EXPECT_EQ(ok(m->db().get_note(n.id))->title, "Trip (edited)");
      EXPECT_TRUE(m->shadow.waiting.empty());
    }
    // Comparing the field maps covers times and attachment ids as well as the title. The next
    // check compares the cloud's copy, so all three have to agree.
    EXPECT_EQ(note_fields(local_of(b, n.id)), note_fields(local_of(here, n.id)));
    EXPECT_EQ(vx::Json::parse(*testing::fake_bridge().fields_of("Note", n.id)),
              note_fields(local_of(here, n.id)));
  }
}

TEST_F(ArrivalOrderTest, WaitingRecordsSurviveARestart) {
  note_arrives("n1", "inbox", {"p1"});
  vx::testing::TempDir dir;
  // This object does not know what the file holds, so its first save writes the whole shadow,
  // including the waiting entries.
  ShadowFile file(dir.path() / "sync-shadow.json");
  ASSERT_EQ(file.save(m.shadow), std::nullopt);
  Outcome<Shadow> back = Shadow::load(file.path());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value().waiting.count("Note/n1"), 1u);
  // Only the shadow is replaced by the one read back. The library keeps its unlinked note, so the
  // link can come only from the waiting entry that went through the file.
  m.shadow = std::move(back.value());
  picture_arrives("p1");
  EXPECT_EQ(ok(m.db().note_attachment_ids("n1")), (Keys{"p1"}));
}

}  // namespace
}  // namespace vexalune::sync
