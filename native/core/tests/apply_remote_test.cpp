/*
 * Tests how a Database takes in records received from elsewhere: notes, folders, folder removal
 * and attachments, singly or inside a write batch. Each test sets up local state with ordinary
 * calls, raw SQL or files on disk, applies remote records, then reads back rows, links and files.
 * Refused calls are checked for what they leave behind as well as for their error. The fixture
 * supplies the Inbox and the record builders.
 */
#include <fstream>

#include "test_support.h"
#include "vx/sha256.h"
#include "vx/sync.h"

namespace vx::testing {
namespace {

class ApplyRemoteTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The values are positional, so a change to the columns of folders breaks this insert. The
    // last one is protected_role, which the tests for unknown folders and folder removal depend
    // on.
    raw_sql("INSERT INTO folders VALUES ('inbox', NULL, 'Inbox', 0, 1, 1, 'inbox')");
  }

  // The version and times are all different (2, 11, 22, 33), so a column written to the wrong
  // place shows up when whole notes are compared.
  static RemoteNote remote(const std::string& id, const std::string& folder,
                           std::vector<std::string> attachments = {}) {
    RemoteNote n;
    n.id = id;
    n.folder_id = folder;
    n.title = "Remote " + id;
    n.content = paragraph_doc("from elsewhere");
    n.content_version = 2;
    n.created_at = 11;
    n.updated_at = 22;
    n.archived_at = 33;
    n.trashed_at = std::nullopt;
    n.attachment_ids = std::move(attachments);
    return n;
  }

  // Order 9 and times 70 and 80 differ for the same reason as in remote(). The role is left empty,
  // and tests that need one set it themselves.
  static Folder record(const std::string& id, const std::optional<std::string>& parent,
                       const std::string& name = "Remote") {
    return Folder{id, parent, name, 9, 70, 80, std::nullopt};
  }

  std::vector<NoteAttachmentLink> links_of(const std::string& note_id) {
    std::vector<NoteAttachmentLink> out;
    for (const NoteAttachmentLink& l : ok(db().list_links())) {
      if (l.note_id == note_id) out.push_back(l);
    }
    // Sorting lets tests compare the whole vector without depending on the order of list_links.
    std::sort(out.begin(), out.end(),
              [](auto& a, auto& b) { return a.attachment_id < b.attachment_id; });
    return out;
  }

  std::filesystem::path download(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = dir_.path() / ("download-" + name);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is handed to the database.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void add_attachment(const std::string& id) {
    // The content is empty because the tests using this helper look only at rows and links.
    ok(db().add_attachment(id + ".png", "image/png", {}, id, 1));
  }
};

TEST_F(ApplyRemoteTest, NoteIsInsertedThenUpdatedWithTheRevisionCountedHere) {
  Folder work = make_folder("Work");
  RemoteNote n = remote("n1", work.id);
  ok(db().apply_remote_note(n));
  Note stored = *ok(db().get_note("n1"));
  // The revision starts at 1 for an inserted note, and the plain text "from elsewhere" comes out
  // of the content.
  Note expected{
      "n1", work.id, "Remote n1", paragraph_doc("from elsewhere"), 2, "from elsewhere", 11, 22,
      1,    33,      std::nullopt};
  EXPECT_EQ(stored, expected);

  // Applying an identical record again still counts as a write and raises the revision to 2.
  ok(db().apply_remote_note(n));
  expected.revision = 2;
  EXPECT_EQ(*ok(db().get_note("n1")), expected);

  // A local note saved twice: the remote version replaces every column but
  // the id, created time and content version included.
  Note local = make_note(work.id, "Local", "mine", 500);
  // The second field is the revision the caller believes is current. This save takes the note from
  // 1 to 2, so the remote record below makes it 3.
  ok(db().save_note({local.id, 1, "Local", paragraph_doc("again")}, 600));
  RemoteNote over = remote(local.id, work.id);
  over.content_version = 7;
  over.archived_at = std::nullopt;
  over.trashed_at = 44;
  ok(db().apply_remote_note(over));
  Note after = *ok(db().get_note(local.id));
  EXPECT_EQ(after.revision, 3);
  EXPECT_EQ(after.created_at, 11);
  EXPECT_EQ(after.content_version, 7);
  EXPECT_EQ(after.title, "Remote " + local.id);
  EXPECT_EQ(after.archived_at, std::nullopt);
  EXPECT_EQ(after.trashed_at, 44);
  // An interface still holding revision 2 now meets a conflict.
  EXPECT_EQ(err(db().save_note({local.id, 2, "Draft", paragraph_doc("x")}, 700)).code,
            "revision-conflict");
}

TEST_F(ApplyRemoteTest, NoteWithAnUnknownFolderGoesToTheInboxOrFails) {
  // An unknown folder does not reject the note, which is filed in the Inbox instead.
  ok(db().apply_remote_note(remote("n1", "not-here")));
  EXPECT_EQ(ok(db().get_note("n1"))->folder_id, "inbox");

  // The fallback is found by its role and not by its id: the row named 'inbox' is still there, yet
  // the next note is refused.
  raw_sql("UPDATE folders SET protected_role = NULL WHERE id = 'inbox'");
  NativeError e = err(db().apply_remote_note(remote("n2", "not-here")));
  EXPECT_EQ(e.code, "not-found");
  EXPECT_EQ(e.message, "Inbox folder not found");
  EXPECT_EQ(ok(db().get_note("n2")), std::nullopt);
}

TEST_F(ApplyRemoteTest, UnsafeIdsAreRefusedBeforeAnythingIsWritten) {
  // Besides path separators and "..", the list holds an empty id, a space, a lone dot inside a
  // word and a non-ASCII letter, each of which must be refused.
  const std::string ids[] = {"", "a/b", "../up", "with space", "dot.dot", "caf\xc3\xa9"};
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    LibrarySnapshot before = ok(db().snapshot());
    // The braced list runs all three calls before the loop body starts, so the one snapshot
    // comparison afterwards covers them together. The download exists and can be read, which
    // leaves the id as the reason for the third refusal. Notes and folders share the wording
    // "attachment id".
    for (const NativeError& e :
         {err(db().apply_remote_note(remote(id, "inbox"))),
          err(db().apply_remote_folder(record(id, std::nullopt))),
          err(db().apply_remote_attachment(
              Attachment{id, "x", "image/png", 1, 1, std::nullopt, std::nullopt},
              download("u", "x")))}) {
      EXPECT_EQ(e.code, "validation");
      EXPECT_EQ(e.message, "Unsafe attachment id: " + id);
    }
    EXPECT_EQ(ok(db().snapshot()), before);
  }
  // From the attachments folder, "../up" would land in its parent.
  EXPECT_FALSE(std::filesystem::exists(attachments().parent_path() / "up"));
}

TEST_F(ApplyRemoteTest, LinksAreReplacedByTheListedAttachmentsThatExist) {
  add_attachment("A");
  add_attachment("X");
  add_attachment("Y");
  ok(db().apply_remote_note(remote("n1", "inbox", {"X", "Y"})));
  EXPECT_EQ(links_of("n1").size(), 2u);

  // The new list replaces the old one, so X and Y lose their links. B has no attachment row and is
  // skipped without an error, and the repeated A gives one link.
  ok(db().apply_remote_note(remote("n1", "inbox", {"A", "B", "A"})));
  EXPECT_EQ(links_of("n1"), (std::vector<NoteAttachmentLink>{{"n1", "A"}}));

  // An empty list means no attachments, not "leave the links alone".
  ok(db().apply_remote_note(remote("n1", "inbox", {})));
  EXPECT_TRUE(links_of("n1").empty());
}

TEST_F(ApplyRemoteTest, AFailureInsideTheNoteTransactionLeavesNoteAndLinks) {
  add_attachment("A");
  add_attachment("X");
  ok(db().apply_remote_note(remote("n1", "inbox", {"X"})));
  Note before = *ok(db().get_note("n1"));
  // The trigger fires only for attachment A, so the failure comes while links are being inserted.
  // By then the note row or the old link may already have changed, and the checks below need both
  // put back.
  raw_sql(
      "CREATE TRIGGER refuse_link BEFORE INSERT ON note_attachments WHEN NEW.attachment_id = 'A' "
      "BEGIN SELECT RAISE(ABORT, 'link refused'); END");
  RemoteNote changed = remote("n1", "inbox", {"A"});
  // A new title makes a note update that outlived the failure visible in the comparison.
  changed.title = "Changed";
  NativeError e = err(db().apply_remote_note(changed));
  EXPECT_EQ(e.message, "SQLite error: link refused");
  EXPECT_EQ(*ok(db().get_note("n1")), before);
  EXPECT_EQ(links_of("n1"), (std::vector<NoteAttachmentLink>{{"n1", "X"}}));
}

TEST_F(ApplyRemoteTest, FolderParentFollowsTheRecordUnlessMissingOrACycle) {
  Folder top = make_folder("Top");
  Folder child = make_folder("Child", top.id);
  struct Case {
    std::string name;
    Folder record;
    std::optional<std::string> parent;
  };
  // The cases run in order against one library and build on each other: the last moves Child under
  // new1, which the first one created. Putting Top under Child would close a loop, since Child
  // already sits under Top, so Top ends up with no parent.
  const Case cases[] = {
      {"known parent", record("new1", top.id), top.id},
      {"no parent", record("new2", std::nullopt), std::nullopt},
      {"unknown parent", record("new3", std::string("elsewhere")), std::nullopt},
      {"itself as parent", record("new4", std::string("new4")), std::nullopt},
      {"under its own child", record(top.id, child.id, "Top moved"), std::nullopt},
      {"existing folder moved", record(child.id, std::string("new1"), "Child moved"), "new1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ok(db().apply_remote_folder(c.record));
    Folder stored = ok(db().get_folder(c.record.id));
    // Dropping a bad parent does not drop the record: name, order and times are still stored as
    // sent.
    EXPECT_EQ(stored, (Folder{c.record.id, c.parent, c.record.name, 9, 70, 80, std::nullopt}));
  }
}

TEST_F(ApplyRemoteTest, FolderRoleIsTakenOnlyForANewInboxAndKeptOnUpdate) {
  // A separate library is needed because the fixture's store already has an Inbox, and here the
  // Inbox must arrive as a new folder. The directory is declared first so that it outlives the
  // database opened inside it.
  TempDir empty_dir;
  Result<Database> opened = Database::open(empty_dir.path() / "v.db", empty_dir.path() / "a");
  ASSERT_TRUE(opened.ok());
  Database lib = std::move(opened).value();
  Folder inbox = record("inbox", std::nullopt, "Inbox");
  inbox.protected_role = "inbox";
  Folder other = record("other", std::nullopt, "Other");
  // This record claims the Inbox role under another id, and the folder must be stored without it.
  other.protected_role = "inbox";
  ok(lib.apply_remote_folder(inbox));
  ok(lib.apply_remote_folder(other));
  EXPECT_EQ(ok(lib.get_folder("inbox")).protected_role, "inbox");
  EXPECT_EQ(ok(lib.get_folder("other")).protected_role, std::nullopt);

  // Updating the protected Inbox from a record without a role keeps it
  // protected; name, parent and order follow the record.
  ok(lib.apply_remote_folder(Folder{"inbox", "other", "Renamed", 4, 5, 6, std::nullopt}));
  EXPECT_EQ(ok(lib.get_folder("inbox")),
            (Folder{"inbox", "other", "Renamed", 4, 5, 6, std::string("inbox")}));
  // A role in a record never makes an existing folder protected.
  ok(lib.apply_remote_folder(other));
  EXPECT_EQ(ok(lib.get_folder("other")).protected_role, std::nullopt);
}

TEST_F(ApplyRemoteTest, RemoveFolderIfEmptyKeepsWhatIsProtectedOrInUse) {
  // Each of the next folders has one thing that keeps it: a child folder, a trashed note or an
  // archived note. Notes hidden from the normal view still count as use.
  Folder with_child = make_folder("Parent");
  make_folder("Kid", with_child.id);
  Folder trashed = make_folder("Trashed");
  ok(db().set_trashed(make_note(trashed.id, "t").id, true, 5));
  Folder archived = make_folder("Archived");
  ok(db().set_archived(make_note(archived.id, "a").id, true, 5));
  Folder empty = make_folder("Empty");
  // A role other than 'inbox' shows that having any role at all protects a folder.
  raw_sql("INSERT INTO folders VALUES ('odd-role', NULL, 'Odd', 0, 1, 1, 'something')");
  struct Case {
    std::string id;
    bool removed;
    bool exists_after;
  };
  // True means the folder is gone afterwards, not that this call deleted it. The unknown id and
  // the second removal of the empty folder therefore both return true, and a removal can be
  // repeated.
  const Case cases[] = {
      {"unknown", true, false},   {with_child.id, false, true}, {trashed.id, false, true},
      {archived.id, false, true}, {"inbox", false, true},       {"odd-role", false, true},
      {empty.id, true, false},    {empty.id, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ok(db().remove_folder_if_empty(c.id)), c.removed);
    EXPECT_EQ(db().get_folder(c.id).ok(), c.exists_after);
  }
}

TEST_F(ApplyRemoteTest, AttachmentIsInstalledOnlyWithAMatchingChecksum) {
  const std::string bytes = "remote image bytes";
  const std::string digest = sha256_hex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The length 999 and the path "elsewhere/att1" are wrong on purpose. The stored row must hold
  // the 18 bytes actually received and the library's own path, while the name, type and created
  // time come from the record.
  Attachment rec{"att1", "shot.png", "image/png", 999, 42, digest, std::string("elsewhere/att1")};

  // Upper-case hex is not the digest: the comparison is exact.
  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Attachment shouted = rec;
  shouted.checksum = upper;
  // The bytes are right and only the case of the checksum differs. The refusal must leave neither
  // a file nor a row.
  NativeError e = err(db().apply_remote_attachment(shouted, download("a", bytes)));
  EXPECT_EQ(e.code, "persistence");
  EXPECT_EQ(e.message, "Attachment att1 failed its checksum after download");
  EXPECT_FALSE(std::filesystem::exists(attachments() / "att1"));
  EXPECT_TRUE(ok(db().list_attachments()).empty());

  // A download that cannot be read writes nothing either.
  e = err(db().apply_remote_attachment(rec, dir_.path() / "never-downloaded"));
  EXPECT_TRUE(e.message.starts_with("IO error: ")) << e.message;
  EXPECT_TRUE(ok(db().list_attachments()).empty());

  ok(db().apply_remote_attachment(rec, download("a", bytes)));
  EXPECT_EQ(
      ok(db().list_attachments()),
      (std::vector<Attachment>{{"att1", "shot.png", "image/png", static_cast<int64_t>(bytes.size()),
                                42, digest, std::string("attachments/att1")}}));
  EXPECT_EQ(read(attachments() / "att1"), bytes);

  // A record without a checksum is taken as it comes, and gets the digest.
  Attachment plain{"att2", "p.gif", "image/gif", 0, 43, std::nullopt, std::nullopt};
  ok(db().apply_remote_attachment(plain, download("b", "gif")));
  EXPECT_EQ(ok(db().get_attachment_bytes("att2")),
            std::optional(std::vector<uint8_t>{'g', 'i', 'f'}));
  // back() relies on att2 being listed after att1.
  EXPECT_EQ(ok(db().list_attachments()).back().checksum,
            sha256_hex(std::vector<uint8_t>{'g', 'i', 'f'}));
}

TEST_F(ApplyRemoteTest, AttachmentAlreadyInstalledIsSkippedAndAMissingFileIsWrittenAgain) {
  ok(db().add_attachment("mine.png", "image/png", std::vector<uint8_t>{'o', 'l', 'd'},
                         std::string("att1"), 5));
  ok(db().link_attachment(make_note("inbox", "uses it").id, "att1"));
  // The link is saved now and compared at the end, because rewriting the attachment row must not
  // take the note's link with it.
  std::vector<NoteAttachmentLink> links = ok(db().list_links());
  const std::string fresh = "new bytes";
  Attachment rec{"att1", "theirs.png", "image/png", 1, 77, std::nullopt, std::nullopt};

  // Row and file present: the download is not even looked at.
  ok(db().apply_remote_attachment(rec, dir_.path() / "missing-download"));
  EXPECT_EQ(read(attachments() / "att1"), "old");
  EXPECT_EQ(ok(db().list_attachments()).front().original_name, "mine.png");

  // The file went missing: it is written again, the row follows the record,
  // and the notes keep their links.
  std::filesystem::remove(attachments() / "att1");
  ok(db().apply_remote_attachment(rec, download("c", fresh)));
  EXPECT_EQ(read(attachments() / "att1"), fresh);
  Attachment row = ok(db().list_attachments()).front();
  EXPECT_EQ(row.original_name, "theirs.png");
  // The length is that of the 9 bytes received, not the 1 in the record.
  EXPECT_EQ(row.byte_length, static_cast<int64_t>(fresh.size()));
  EXPECT_EQ(row.created_at, 77);
  EXPECT_EQ(ok(db().list_links()), links);
}

// A lost library leaves its pictures behind; the same attachment arriving
// again takes its file as it is, and a different one never replaces it.
TEST_F(ApplyRemoteTest, AFileAlreadyUnderTheIdIsTakenWhenItMatchesAndKeptWhenNot) {
  // These files have no attachment rows, so the database does not know of them when the records
  // arrive.
  std::ofstream(attachments() / "att1") << "same bytes";
  std::ofstream(attachments() / "att2") << "the user's own";
  const std::string same = "same bytes";
  const std::vector<uint8_t> same_bytes(same.begin(), same.end());
  Attachment rec{"att1", "a.png", "image/png", 1, 5, sha256_hex(same_bytes), std::nullopt};
  ok(db().apply_remote_attachment(rec, download("a", same)));
  EXPECT_EQ(read(attachments() / "att1"), "same bytes");
  EXPECT_EQ(ok(db().get_attachment_bytes("att1")), std::optional(same_bytes));

  // The record has no checksum, so the clash has to show from the downloaded bytes against the
  // file already there.
  Attachment other{"att2", "b.png", "image/png", 1, 5, std::nullopt, std::nullopt};
  NativeError e = err(db().apply_remote_attachment(other, download("b", "other bytes")));
  EXPECT_EQ(e.code, "persistence");
  EXPECT_EQ(e.message,
            "Attachment att2 was not applied: a different file of that name is in the "
            "attachments folder and is kept as it is");
  EXPECT_EQ(read(attachments() / "att2"), "the user's own");
  // Only att1 got a row; the refused att2 left none.
  EXPECT_EQ(ok(db().list_attachments()).size(), 1u);
}

// The sync pass writes the notes it receives a batch at a time: one commit
// for the batch, while each note still goes in whole or not at all.
TEST_F(ApplyRemoteTest, NotesWrittenInABatchCommitTogetherAndEachFailsAlone) {
  add_attachment("att1");
  // Refuses the link of one note, after its row was written.
  raw_sql(
      "CREATE TRIGGER refuse_link BEFORE INSERT ON note_attachments WHEN NEW.note_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const int64_t before = db().change_count();
  // The lambda uses EXPECT_TRUE because ASSERT_TRUE returns without a value and would not compile
  // in a function that returns a batch.
  auto begin = [&] {
    Result<WriteBatch> opened = db().begin_batch();
    EXPECT_TRUE(opened.ok());
    return std::move(opened).value();
  };
  {
    WriteBatch batch = begin();
    // A second batch is refused while one is open, and the first stays usable.
    err(db().begin_batch());
    ok(db().apply_remote_note(remote("good1", "inbox", {"att1"})));
    // The link is refused after the note row went in, so that row has to be undone without losing
    // good1, written earlier in the same batch.
    err(db().apply_remote_note(remote("bad", "inbox", {"att1"})));
    ok(db().apply_remote_note(remote("good2", "inbox")));
    // Files are refused inside a batch, and nothing of the attachment stays.
    err(db().add_attachment("b.png", "image/png", std::vector<uint8_t>{1, 2}, "att2", 1));
    // The counter stands still until the commit and then rises by one for the whole batch, not
    // once for each note.
    EXPECT_EQ(db().change_count(), before);
    // Another connection sees none of it before the commit.
    EXPECT_EQ(query_text(db_file(), "SELECT count(*) FROM notes"), "0");
    ok(batch.commit());
  }
  EXPECT_EQ(db().change_count(), before + 1);
  // 'bad' is missing from the committed ids, while the notes written before and after it are both
  // there.
  EXPECT_EQ(
      query_text(db_file(), "SELECT group_concat(id, ',') FROM (SELECT id FROM notes ORDER BY id)"),
      "good1,good2");
  EXPECT_EQ(links_of("good1").size(), 1u);
  EXPECT_EQ(query_text(db_file(), "SELECT count(*) FROM attachments WHERE id = 'att2'"), "0");
  EXPECT_FALSE(std::filesystem::exists(attachments() / "att2"));

  // A batch dropped without its commit leaves nothing, and the next write
  // commits on its own again.
  {
    // The inner block ends the batch's life without a commit, which must discard the note.
    WriteBatch batch = begin();
    ok(db().apply_remote_note(remote("dropped", "inbox")));
  }
  EXPECT_FALSE(ok(db().get_note("dropped")).has_value());
  // A dropped batch does not move the counter, so the single write that follows brings it to
  // before + 2.
  EXPECT_EQ(db().change_count(), before + 1);
  ok(db().apply_remote_note(remote("alone", "inbox")));
  EXPECT_EQ(db().change_count(), before + 2);
  EXPECT_EQ(query_text(db_file(), "SELECT count(*) FROM notes WHERE id = 'alone'"), "1");
}

}  // namespace
}  // namespace vx::testing
