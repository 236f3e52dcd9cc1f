/*
 * Exercises how the store keeps attachment bytes as files named by id next to their database rows.
 * The tests add, read, link and sweep through the database object, then look at the folder
 * directly to see what really lies on disk. The thread through them is that a file and its row
 * appear together or not at all, and that files the store did not write stay untouched. Several
 * tests plant files, directories, links or a trigger first to force a failure at a chosen step.
 */
#include <fstream>
#include <iterator>
#include <set>

#include "test_support.h"
#include "vx/sha256.h"

namespace vx::testing {
namespace {

class AttachmentTest : public StoreTest {
 protected:
  // Lists whatever lies directly in the attachments folder, directories and links included, so a
  // forgotten temporary file shows up in a comparison.
  std::set<std::string> file_names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(attachments())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST_F(AttachmentTest, UnsafeIdsAreRefusedBeforeAnythingIsTouched) {
  // The explicit length 3 keeps the NUL inside the last id; built from the bare literal, it would
  // shrink to the valid id "a".
  const std::string unsafe[] = {"",    ".",         "..",    "../x", "a/b",
                                "a b", "caf\u00e9", "x.png", "a\\b", std::string("a\0b", 3)};
  for (const std::string& id : unsafe) {
    std::string message = "Unsafe attachment id: " + id;
    // The same id goes through each entry point that takes one, and all must give the same code
    // and message, so a check missing from one of them is noticed.
    for (const NativeError& e : {err(db().add_attachment("n", "image/png", bytes_of("x"), id, 1)),
                                 err(db().get_attachment_bytes(id)), err(db().attachment_path(id)),
                                 err(db().attachment_file(id)), err(validate_id(id))}) {
      EXPECT_EQ(e.code, "validation");
      EXPECT_EQ(e.message, message);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(attachments()));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "attachments"));
  EXPECT_TRUE(ok(db().list_attachments()).empty());
  // Joined to a folder directly under the temporary directory, the id "../x" would name this file.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "x"));

  for (const std::string id : {"AZaz09-_", "x", "seed-1"}) {
    EXPECT_TRUE(validate_id(id).ok()) << id;
    EXPECT_EQ(ok(db().attachment_path(id)), attachments() / id);
  }
}

TEST_F(AttachmentTest, AddStoresTheFileAndTheRow) {
  // The length is given because the data holds a NUL; ten bytes must survive both the write and
  // the read, including 0xff and the line-ending bytes.
  std::vector<uint8_t> png = bytes_of(std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
  Attachment a = ok(db().add_attachment("cat.png", "image/png", png, std::nullopt, 77));
  // A generated id is a UUID in text form: 32 hex digits and 4 hyphens make 36 characters, and
  // index 14 holds the version digit, 4 for a random one.
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.id[14], '4');
  EXPECT_EQ(a.original_name, "cat.png");
  EXPECT_EQ(a.media_type, "image/png");
  EXPECT_EQ(a.byte_length, 10);
  EXPECT_EQ(a.created_at, 77);
  EXPECT_EQ(a.owned_relative_path, "attachments/" + a.id);
  EXPECT_EQ(a.checksum, sha256_hex(png));
  EXPECT_EQ(read_all(attachments() / a.id), std::string(png.begin(), png.end()));
  EXPECT_EQ(ok(db().list_attachments()), std::vector<Attachment>{a});
  EXPECT_EQ(ok(db().get_attachment_bytes(a.id)), png);

  Attachment empty = ok(db().add_attachment("e", "image/gif", {}, std::string("empty-1"), 1));
  EXPECT_EQ(empty.checksum, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(empty.byte_length, 0);
  // The optional separates a stored attachment of zero bytes, which has a value, from a missing
  // one, which has none.
  std::optional<std::vector<uint8_t>> back = ok(db().get_attachment_bytes("empty-1"));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());

  EXPECT_EQ(sha256_hex(bytes_of("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(AttachmentTest, MissingFilesAndUnknownIdsReadAsNone) {
  Attachment a = ok(db().add_attachment("a", "image/png", bytes_of("abc"), std::string("a1"), 1));
  // The row stays while its file goes, so the lookup must cope with a row that points at nothing.
  std::filesystem::remove(attachments() / a.id);
  EXPECT_FALSE(ok(db().get_attachment_bytes("a1")).has_value());
  EXPECT_FALSE(ok(db().get_attachment_bytes("never")).has_value());
  // A directory under the right name counts as missing too, rather than failing the read.
  std::filesystem::create_directory(attachments() / "a1");
  EXPECT_FALSE(ok(db().get_attachment_bytes("a1")).has_value());
  // A file with no row is not served either.
  std::ofstream(attachments() / "stray") << "x";
  EXPECT_FALSE(ok(db().get_attachment_bytes("stray")).has_value());
}

TEST_F(AttachmentTest, AnExistingIdKeepsItsFileAndRow) {
  Attachment first =
      ok(db().add_attachment("a", "image/png", bytes_of("original"), std::string("same"), 1));
  NativeError e =
      err(db().add_attachment("b", "image/gif", bytes_of("replacement"), std::string("same"), 2));
  EXPECT_EQ(e.code, "persistence");
  // The prefix shows that the clash is reported by the row's key, although a file of that name is
  // in the way as well; a file without a row gives an IO error instead.
  EXPECT_EQ(e.message.rfind("SQLite error: ", 0), 0u);
  EXPECT_EQ(read_all(attachments() / "same"), "original");
  EXPECT_EQ(ok(db().list_attachments()), std::vector<Attachment>{first});
}

TEST_F(AttachmentTest, UnwritableFileIsAnIoErrorAndNoRow) {
  // A directory already holding the id's name keeps the finished file from taking its place, while
  // the folder itself still accepts temporary files.
  std::filesystem::create_directory(attachments() / "blocked");
  NativeError e =
      err(db().add_attachment("a", "image/png", bytes_of("x"), std::string("blocked"), 1));
  EXPECT_EQ(e.code, "persistence");
  EXPECT_EQ(e.message.rfind("IO error: ", 0), 0u) << e.message;
  EXPECT_TRUE(ok(db().list_attachments()).empty());
  // The bytes went to a temporary file first; it is gone again.
  EXPECT_EQ(file_names(), std::set<std::string>{"blocked"});
}

TEST_F(AttachmentTest, AFailedInsertLeavesNoFile) {
  // The trigger makes the row insert fail whatever the values are, so the store has to take back
  // the file it prepared for that row.
  raw_sql(
      "CREATE TRIGGER refuse BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");
  // Run once with a generated id and once with a given one, since both paths must clean up after
  // themselves.
  for (const std::optional<std::string>& id :
       {std::optional<std::string>(), std::optional<std::string>("given")}) {
    NativeError e = err(db().add_attachment("a.png", "image/png", bytes_of("png"), id, 1));
    EXPECT_EQ(e.message, "SQLite error: refused");
  }
  EXPECT_EQ(file_names(), std::set<std::string>{});
}

TEST_F(AttachmentTest, TheSweepRemovesTheStoresTemporaryFilesOnly) {
  Attachment kept = ok(db().add_attachment("a.png", "image/png", bytes_of("png"), {}, 1));
  ok(db().add_attachment("b.png", "image/png", bytes_of(""), std::string("empty-file"), 1));
  auto write = [&](const std::string& name) { std::ofstream(attachments() / name) << "left"; };
  // Files no row names: a library lost since, or a row that never committed.
  const std::set<std::string> unnamed = {"orphan-id", "6f1c2a9e-0d4b-4c8e-9a51-3b7d2e8f4c10"};
  for (const std::string& name : unnamed) write(name);
  // Two writes cut short.
  write(".orphan-id.Ab12Cd");
  write("." + kept.id + ".x1y2z3");
  std::filesystem::create_directory(attachments() / "folder");
  std::set<std::string> expected = unnamed;
  expected.insert({kept.id, "empty-file", "folder"});
  // The second pass shows that sweeping an already swept folder succeeds and removes nothing more.
  for (int pass = 0; pass < 2; ++pass) {
    ok(db().sweep_temporary_files());
    EXPECT_EQ(file_names(), expected);
  }
  for (const std::string& name : unnamed) EXPECT_EQ(read_all(attachments() / name), "left");
  EXPECT_EQ(read_all(attachments() / kept.id), "png");
  EXPECT_EQ(*ok(db().get_attachment_bytes("empty-file")), std::vector<uint8_t>{});
}

TEST_F(AttachmentTest, TheSweepLeavesFilesUnderNamesTheStoreNeverWrites) {
  // A data directory whose "attachments" folder was already the user's.
  Attachment kept = ok(db().add_attachment("a.png", "image/png", bytes_of("png"), {}, 1));
  // Near misses of the temporary name: ".orphan.Ab12C" has five trailing characters,
  // ".orphan.Ab12C!" ends in a symbol, ".orphan-Ab12Cd" lacks the second dot, ".Ab12Cd" and
  // "..Ab12Cd" have no id, and ".x.png.Ab12Cd" has a dot in the id, which validate_id refuses.
  const std::set<std::string> users = {
      "holiday.jpg", "notes.txt",     ".hidden",       ".DS_Store",      "My Photo.png",
      "caf\u00e9",   ".x.png.Ab12Cd", ".orphan.Ab12C", ".orphan-Ab12Cd", ".orphan.Ab12C!",
      ".Ab12Cd",     "..Ab12Cd",      "orphan-id.tmp", "stale-id",
  };
  for (const std::string& name : users) std::ofstream(attachments() / name) << "mine";
  std::filesystem::create_directory(attachments() / "photos");
  // The same name is swept from the top folder below but must survive here, so the sweep may not
  // descend into subfolders.
  std::ofstream(attachments() / "photos" / ".stale-id.Zz09Yy") << "mine";
  // A temporary name that is not a regular file is not the store's either.
  std::filesystem::create_symlink(attachments() / "notes.txt", attachments() / ".linked.Ab12Cd");
  // The store's own leftover among them still goes.
  std::ofstream(attachments() / ".stale-id.Zz09Yy") << "left";
  ok(db().sweep_temporary_files());
  std::set<std::string> expected = users;
  expected.insert({kept.id, "photos", ".linked.Ab12Cd"});
  EXPECT_EQ(file_names(), expected);
  EXPECT_EQ(read_all(attachments() / "holiday.jpg"), "mine");
  EXPECT_EQ(read_all(attachments() / "photos" / ".stale-id.Zz09Yy"), "mine");
}

TEST_F(AttachmentTest, AFileNoRowNamesIsNeverReplaced) {
  std::ofstream(attachments() / "taken") << "the user's picture";
  NativeError e = err(
      db().add_attachment("a.png", "image/png", bytes_of("new bytes"), std::string("taken"), 1));
  EXPECT_EQ(e.code, "persistence");
  EXPECT_EQ(e.message,
            "IO error: An attachment file named \"taken\" already exists and is kept as it is");
  EXPECT_EQ(read_all(attachments() / "taken"), "the user's picture");
  EXPECT_TRUE(ok(db().list_attachments()).empty());
  EXPECT_EQ(file_names(), std::set<std::string>{"taken"});
  // A dangling link under the id is in the way just the same.
  std::filesystem::create_symlink(attachments() / "nowhere", attachments() / "linked");
  err(db().add_attachment("a.png", "image/png", bytes_of("x"), std::string("linked"), 1));
  EXPECT_TRUE(std::filesystem::is_symlink(attachments() / "linked"));
  // exists() follows links, so this would turn true if the bytes had been written through the
  // dangling link to its target.
  EXPECT_FALSE(std::filesystem::exists(attachments() / "nowhere"));
}

TEST_F(AttachmentTest, LinksAreSetLikeAndReferencesChecked) {
  Folder f = make_folder("F");
  Note n = make_note(f.id, "n");
  Attachment a = ok(db().add_attachment("a", "image/png", bytes_of("x"), std::nullopt, 1));
  ok(db().link_attachment(n.id, a.id));
  // Linking the same pair again succeeds without adding a second row, so callers need not check
  // first.
  ok(db().link_attachment(n.id, a.id));
  EXPECT_EQ(ok(db().list_links()), (std::vector<NoteAttachmentLink>{{n.id, a.id}}));
  for (const NativeError& e :
       {err(db().link_attachment("ghost", a.id)), err(db().link_attachment(n.id, "ghost"))}) {
    EXPECT_EQ(e.code, "persistence");
    EXPECT_EQ(e.message, "SQLite error: FOREIGN KEY constraint failed");
  }
}

TEST_F(AttachmentTest, SnapshotHoldsEveryRowInEveryState) {
  Folder b = make_folder("B");
  Folder a = make_folder("A");
  Note active = make_note(a.id, "active");
  Note archived = make_note(a.id, "archived");
  Note trashed = make_note(b.id, "trashed");
  // One note is left active, one archived and one trashed, because a snapshot that filtered by
  // state would silently lose notes.
  ok(db().set_archived(archived.id, true, 2));
  ok(db().set_trashed(trashed.id, true, 3));
  Attachment att = ok(db().add_attachment("x", "image/png", bytes_of("x"), std::nullopt, 1));
  ok(db().link_attachment(active.id, att.id));

  LibrarySnapshot snap = ok(db().snapshot());
  EXPECT_EQ(snap.folders, ok(db().list_folders()));
  EXPECT_EQ(snap.folders[0].id, b.id);  // order 0 before order 1
  EXPECT_EQ(snap.notes, ok(db().all_notes()));
  EXPECT_EQ(snap.notes.size(), 3u);
  EXPECT_EQ(snap.attachments, std::vector<Attachment>{att});
  EXPECT_EQ(snap.note_attachments, (std::vector<NoteAttachmentLink>{{active.id, att.id}}));
}

}  // namespace
}  // namespace vx::testing
