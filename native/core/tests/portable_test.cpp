/*
 * Exercises a store's library export and import end to end: rows are written, exported as a JSON
 * document or as text, read back and imported, and the two sides are compared. Imported records
 * draw new ids, so with_ids and by_content first turn ids back into something comparable and sort
 * the lists. A library goes in as a parsed document, as a document whose note contents are still
 * text, or as the whole text read record by record, and the tests hold these ways to the same
 * outcome. Failure tests take a snapshot and a listing of the attachment files first, then demand
 * both unchanged. Several of them reuse one database for many failing imports, which works only
 * because a failed import leaves nothing behind.
 */
#include <fstream>
#include <map>
#include <set>

#include "record_trees.h"
#include "test_support.h"
#include "vx/base64.h"
#include "vx/sha256.h"

namespace vx::testing {
namespace {

// The time handed to imports and exports. It lies far from the small times in the test records (10
// to 980), so a field that shows it was filled in by the import. The export text test repeats it
// literally as 5000000.
constexpr int64_t kNow = 5'000'000;

// Converts each char to an unsigned byte, so \xff becomes 255. A literal passed here ends at its
// first zero byte, because that is where the string_view made from it ends.
std::vector<uint8_t> bytes_of(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

class PortableTest : public StoreTest {
 protected:
  // Every regular file of the attachments folder with its contents.
  std::map<std::string, std::string> attachment_files() {
    // Keyed by file name in a sorted map, so two listings compare equal whatever order the
    // directory iterator yields.
    std::map<std::string, std::string> out;
    std::error_code ec;
    // Some failure cases put a plain file where the folder belongs. Its contents are then returned
    // under a name of their own, so comparing before and after still notices if the import changed
    // or replaced that file.
    if (!std::filesystem::is_directory(attachments(), ec)) {
      std::ifstream in(attachments(), std::ios::binary);
      out["<not a directory>"] = std::string(std::istreambuf_iterator<char>(in), {});
      return out;
    }
    for (const auto& entry : std::filesystem::directory_iterator(attachments())) {
      std::ifstream in(entry.path(), std::ios::binary);
      out[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }

  void add_inbox() {
    // Writes the row by position. The last value is the protected role, which is what import goes
    // by when a note needs the Inbox: tests clear it to NULL to take the Inbox away while the
    // folder itself stays.
    raw_sql("INSERT INTO folders VALUES ('inbox', NULL, 'Inbox', 0, 10, 10, 'inbox')");
  }

  static PortableLibrary parse(const Json& doc) {
    ReadResult<PortableLibrary> lib = read_portable_library(doc);
    // ASSERT macros can't be used in a function that returns a value, so the failure is recorded
    // here and the throw below stops the test before value() is reached on a failed read.
    EXPECT_TRUE(lib.ok()) << lib.error();
    if (!lib.ok()) throw std::runtime_error(lib.error());
    return std::move(lib).value();
  }

  static DeferredPortableLibrary deferred_from(std::string_view text) {
    ReadResult<DeferredPortableLibrary> lib = read_portable_library_deferred(text);
    EXPECT_TRUE(lib.ok()) << lib.error();
    if (!lib.ok()) throw std::runtime_error(lib.error());
    // The deferred contents run parallel to the notes: one entry per note, at the same index.
    EXPECT_EQ(lib.value().contents.size(), lib.value().library.notes.size());
    return std::move(lib).value();
  }

  // A document with the given lists; the other keys as an export writes them.
  static Json document(Json folders, Json notes = Json::array(), Json attachments = Json::array(),
                       Json links = Json::array()) {
    return {{"schemaVersion", 1},
            {"contentVersion", 1},
            {"exportedAt", 1},
            {"app", {{"name", "Vexalune"}, {"version", "0.1.0"}}},
            {"folders", folders},
            {"notes", notes},
            {"attachments", attachments},
            {"noteAttachments", links}};
  }

  static Json folder_json(const std::string& id, const Json& parent, const std::string& name,
                          int64_t order = 0) {
    return {{"id", id},         {"parentId", parent}, {"name", name}, {"siblingOrder", order},
            {"createdAt", 100}, {"updatedAt", 200}};
  }

  // The plain text is deliberately unlike the content: import works it out again from the content,
  // so "ignored" must not turn up in a stored note.
  static Json note_json(const std::string& id, const std::string& folder_id,
                        const std::string& title, Json content = paragraph_doc("body")) {
    return {{"id", id},           {"folderId", folder_id}, {"title", title},
            {"content", content}, {"contentVersion", 1},   {"plainText", "ignored"},
            {"createdAt", 300},   {"updatedAt", 400},      {"revision", 2}};
  }

  static Json attachment_json(const std::string& id, std::string_view data) {
    std::vector<uint8_t> raw = bytes_of(data);
    // The stated length and checksum agree with the data. Tests that want a mismatch overwrite
    // these fields afterwards.
    return {{"id", id},
            {"originalName", id + ".png"},
            {"mediaType", "image/png"},
            {"byteLength", static_cast<int64_t>(raw.size())},
            {"createdAt", 500},
            {"checksum", sha256_hex(raw)},
            {"dataBase64", base64_encode(raw)}};
  }

  // Returns a reference into the snapshot, so the snapshot has to outlive its use. A missing id
  // throws, since there is no record to refer to. The two lookups below work the same way.
  const Folder& folder_by_id(const LibrarySnapshot& snap, const std::string& id) {
    for (const Folder& f : snap.folders) {
      if (f.id == id) return f;
    }
    throw std::runtime_error("no folder " + id);
  }
  const Note& note_by_id(const LibrarySnapshot& snap, const std::string& id) {
    for (const Note& n : snap.notes) {
      if (n.id == id) return n;
    }
    throw std::runtime_error("no note " + id);
  }
  const Attachment& attachment_by_id(const LibrarySnapshot& snap, const std::string& id) {
    for (const Attachment& a : snap.attachments) {
      if (a.id == id) return a;
    }
    throw std::runtime_error("no attachment " + id);
  }
};

// A paragraph followed by an image that names an attachment. Import must rewrite that id inside
// the content, not just in the attachment list.
Json image_doc(const std::string& attachment_id) {
  return {{"type", "doc"},
          {"content",
           Json::array(
               {{{"type", "paragraph"},
                 {"content", Json::array({{{"type", "text"}, {"text", "see"}}})}},
                {{"type", "image"}, {"attrs", {{"attachmentId", attachment_id}, {"src", "x"}}}}})}};
}

// Every id of an export document (an attachment's in any node of a note's
// content too) replaced through `back`, so that an export of imported rows
// can be compared with the export they came from.
Json with_ids(OrderedJson doc, const std::map<std::string, std::string>& back) {
  // Replaces a string found in the map and leaves everything else alone: a null parentId stays
  // null, and an id without an entry stays as it is.
  auto swap = [&](OrderedJson& v) {
    if (v.is_string()) {
      auto it = back.find(v.get<std::string>());
      if (it != back.end()) v = it->second;
    }
  };
  for (auto& f : doc["folders"]) swap(f["id"]), swap(f["parentId"]);
  for (auto& n : doc["notes"]) {
    swap(n["id"]), swap(n["folderId"]);
    // Walks the content with an explicit stack instead of recursion. The stacked pointers stay
    // valid because the walk replaces strings in place and never adds or removes nodes.
    std::vector<OrderedJson*> stack{&n["content"]};
    while (!stack.empty()) {
      OrderedJson* node = stack.back();
      stack.pop_back();
      if (!node->is_object()) continue;
      if (node->contains("attrs") && (*node)["attrs"].is_object() &&
          (*node)["attrs"].contains("attachmentId")) {
        swap((*node)["attrs"]["attachmentId"]);
      }
      if (node->contains("content") && (*node)["content"].is_array()) {
        for (auto& child : (*node)["content"]) stack.push_back(&child);
      }
    }
  }
  for (auto& a : doc["attachments"]) swap(a["id"]);
  for (auto& l : doc["noteAttachments"]) swap(l["noteId"]), swap(l["attachmentId"]);
  // The export time differs between the two exports being compared, so it is dropped. The dump and
  // parse below turn the ordered document into a plain Json, whose equality does not depend on the
  // order in which keys were written.
  doc.erase("exportedAt");
  // Rows come back in insertion order; compare the lists as sets.
  Json out = Json::parse(doc.dump());
  // Sorted after the ids were replaced. Sorting earlier would order the records by their randomly
  // drawn ids, and equal libraries could compare as different.
  for (const char* key : {"folders", "notes", "attachments", "noteAttachments"}) {
    std::sort(out[key].begin(), out[key].end());
  }
  return out;
}

TEST_F(PortableTest, ExportThenImportRoundTripsEveryRecordUnderNewIds) {
  add_inbox();
  Folder work = make_folder("Work");
  Folder deep = make_folder("Deep", work.id);
  Attachment png = ok(db().add_attachment("shot.png", "image/png", bytes_of("\x89PNG\r\n\x1a\nxyz"),
                                          std::nullopt, 700));
  // An attachment of zero bytes, which has to come back as an existing empty file and not as a
  // missing one.
  Attachment empty = ok(db().add_attachment("empty.gif", "image/gif", {}, std::nullopt, 710));
  Note pictured = ok(db().create_note(deep.id, "Pictured", image_doc(png.id), 800));
  ok(db().link_attachment(pictured.id, png.id));
  // Linked although the note's content never mentions it, so the link has to travel through the
  // link list alone.
  ok(db().link_attachment(pictured.id, empty.id));
  Note saved = make_note("inbox", "Saved twice", "one");
  // The second value is the revision the save starts from: 1 for the new note, then 2 after the
  // first save. The note therefore reaches the export with a revision other than the one it was
  // created with.
  ok(db().save_note({saved.id, 1, "Saved twice", paragraph_doc("two")}, 900));
  ok(db().save_note({saved.id, 2, "Saved twice", paragraph_doc("three")}, 950));
  Note archived = make_note(work.id, "Archived");
  ok(db().set_archived(archived.id, true, 960));
  Note both = make_note(work.id, "Both");
  ok(db().set_archived(both.id, true, 970));
  ok(db().set_trashed(both.id, true, 980));

  PortableLibrary exported = ok(db().export_library("0.1.0", kNow));
  EXPECT_EQ(exported.schema_version, 1);
  EXPECT_EQ(exported.content_version, 1);
  EXPECT_EQ(exported.exported_at, kNow);
  EXPECT_EQ(exported.app, (AppInfo{"Vexalune", "0.1.0"}));
  OrderedJson original = to_json(exported);

  // Into a second, empty library: the file's text, parsed as a reader would.
  TempDir other;
  // The target has its own attachments folder, so its files can only come from the base64 data in
  // the document.
  Result<Database> opened =
      Database::open(other.path() / "vexalune.db", other.path() / "attachments");
  ASSERT_TRUE(opened.ok());
  Database target = std::move(opened).value();
  Json text = Json::parse(original.dump(2));
  ImportReport report = ok(target.import_library(parse(text), kNow + 1));
  // The three folders are the Inbox, Work and Deep. With four notes and two attachments that makes
  // the nine entries expected in the id map below.
  EXPECT_EQ(report.imported_folders, 3);
  EXPECT_EQ(report.imported_notes, 4);
  EXPECT_EQ(report.imported_attachments, 2);
  // The streamed front() is evaluated only when the expectation fails, which means there is a
  // warning to show. It is not reached on an empty list.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  ASSERT_EQ(report.id_map.size(), 9u);
  std::map<std::string, std::string> back;
  // Turns the map round, from new id to old, for with_ids. No record keeps its id, the Inbox
  // included.
  for (const auto& [from, to] : report.id_map) {
    EXPECT_NE(from, to);
    EXPECT_EQ(to.size(), 36u);
    back[to] = from;
  }

  OrderedJson again = to_json(ok(target.export_library("0.1.0", kNow + 2)));
  // The empty map replaces nothing, but the call still drops the export time and sorts the lists,
  // so both sides go through the same normalization.
  Json expected = with_ids(original, {});
  // The Inbox arrives as an ordinary folder.
  for (auto& f : expected["folders"]) {
    if (f["id"] == "inbox") f["protectedRole"] = nullptr;
  }
  // The records were edited after with_ids had sorted them, so the order is established again
  // before comparing.
  std::sort(expected["folders"].begin(), expected["folders"].end());
  EXPECT_EQ(with_ids(again, back), expected);

  // The bytes on disk are the same bytes, under the new ids.
  EXPECT_EQ(ok(target.get_attachment_bytes(report.id_map.at(png.id))),
            std::optional(bytes_of("\x89PNG\r\n\x1a\nxyz")));
  // An empty file yields an optional that holds an empty vector, which is not equal to an optional
  // without a value.
  EXPECT_EQ(ok(target.get_attachment_bytes(report.id_map.at(empty.id))),
            std::optional(std::vector<uint8_t>{}));

  // The command layer's way: the export's text read with the notes'
  // contents deferred arrives the same.
  std::string file = ok(db().export_library_json("0.1.0", kNow));
  TempDir third;
  Result<Database> opened_third =
      Database::open(third.path() / "vexalune.db", third.path() / "attachments");
  ASSERT_TRUE(opened_third.ok());
  Database from_text = std::move(opened_third).value();
  ImportReport text_report = ok(from_text.import_library(deferred_from(file), kNow + 1));
  EXPECT_EQ(text_report.imported_notes, 4);
  EXPECT_TRUE(text_report.warnings.empty());
  std::map<std::string, std::string> text_back;
  // This import drew its own ids, so it needs its own reverse map. The expected document is the
  // one the first import was held to.
  for (const auto& [from, to] : text_report.id_map) text_back[to] = from;
  EXPECT_EQ(with_ids(to_json(ok(from_text.export_library("0.1.0", kNow + 2))), text_back),
            expected);
  EXPECT_EQ(ok(from_text.get_attachment_bytes(text_report.id_map.at(png.id))),
            std::optional(bytes_of("\x89PNG\r\n\x1a\nxyz")));
}

TEST_F(PortableTest, ExportCarriesAMissingFileAsNoBytesWithItsRecordedValues) {
  Attachment a =
      ok(db().add_attachment("gone.png", "image/png", bytes_of("abc"), std::string("gone"), 10));
  // The file is named after the id given above, so removing "gone" leaves the row without its
  // bytes.
  std::filesystem::remove(attachments() / "gone");
  PortableLibrary lib = ok(db().export_library("9.9", 20));
  ASSERT_EQ(lib.attachments.size(), 1u);
  // The export succeeds even so. Length 3 and the checksum come from the row, and only the data is
  // empty, so the record still tells what the file used to be.
  EXPECT_EQ(lib.attachments[0],
            (PortableAttachment{"gone", "gone.png", "image/png", 3, 10, a.checksum, ""}));
  // Compared as text to pin the order of the keys and the absence of spaces, which the struct
  // comparison above can't see.
  EXPECT_EQ(to_json_text(lib.attachments[0]),
            R"({"id":"gone","originalName":"gone.png","mediaType":"image/png","byteLength":3,)"
            R"("createdAt":10,"checksum":")" +
                *a.checksum + R"(","dataBase64":""})");
  EXPECT_EQ(lib.app.version, "9.9");
}

TEST_F(PortableTest, ExportTextIsTheExportDocumentWrittenCompactly) {
  add_inbox();
  Folder odd = make_folder("Quotes \" and \\ and \xc3\xa9", std::string("inbox"));
  // The title contains what looks like a content key followed by null. In the text its quotes are
  // escaped, so it has to stay part of the title and must not be confused with the note's real
  // content.
  Note n = make_note(odd.id, "Title with \"content\":null, inside", "caf\xc3\xa9 \u2014 text");
  ok(db().set_archived(n.id, true, 20));
  ok(db().set_trashed(make_note("inbox", "").id, true, 30));
  // Takes the first block of another document, so this one holds two paragraphs, the second with a
  // tab that the writer has to escape.
  Json lines = paragraph_doc("first");
  lines["content"].push_back(paragraph_doc("second\tline")["content"][0]);
  // JSON requires control characters below 0x20 to be escaped, while 0x7f may stand as it is. Both
  // writers have to decide alike.
  ok(db().create_note("inbox", "Control \x01\x1f and \x7f", lines, 35));
  // These three bytes encode as "AQL/": four symbols with no padding, one of them a slash, which
  // JSON permits with or without a backslash. The quote in the file name needs escaping as well.
  Attachment a =
      ok(db().add_attachment("a\"b.png", "image/png", bytes_of("\x01\x02\xff"), std::nullopt, 40));
  ok(db().link_attachment(n.id, a.id));
  ok(db().add_attachment("gone.png", "image/png", bytes_of("zz"), std::string("gone"), 50));
  std::filesystem::remove(attachments() / "gone");
  // A row inserted directly, with two columns NULL, so both exports have to write absent values
  // the same way. The file created next holds five bytes, as the row states.
  raw_sql("INSERT INTO attachments VALUES ('bare', 'b.gif', 'image/gif', 5, NULL, 60, NULL)");
  std::ofstream(attachments() / "bare") << "bytes";

  std::string text = ok(db().export_library_json("0.1.0", kNow));
  // Against the JSON tree, which shares no writing code with the export.
  EXPECT_EQ(text, dump_compact(to_json(ok(db().export_library("0.1.0", kNow)))));
  // Pins the start of the document literally, since the comparison above would also pass if both
  // forms wrote the same wrong header.
  EXPECT_TRUE(text.starts_with(
      R"({"schemaVersion":1,"contentVersion":1,"exportedAt":5000000,"app":{"name":"Vexalune","version":"0.1.0"},"folders":[)"));

  // A stored document that does not parse fails both forms alike.
  raw_sql("UPDATE notes SET content_json = '{\"type\":' WHERE id = '" + n.id + "'");
  // The whole error is compared, not just the code, so a caller can't tell from a failure which
  // form of export was used.
  NativeError from_text = err(db().export_library_json("0.1.0", kNow));
  EXPECT_EQ(from_text, err(db().export_library("0.1.0", kNow)));
  EXPECT_EQ(from_text.code, "persistence");
}

TEST_F(PortableTest, EmptyDocumentImportsNothing) {
  // No Inbox has been added here, and none is needed as long as no note has to be moved to one.
  ImportReport r = ok(db().import_library(parse(document(Json::array())), kNow));
  EXPECT_EQ(r, ImportReport{});
  EXPECT_EQ(
      to_json_text(r),
      R"({"importedFolders":0,"importedNotes":0,"importedAttachments":0,"warnings":[],"idMap":{}})");
}

TEST_F(PortableTest, EveryFailureLeavesTheLibraryAndAttachmentsFolderAsTheyWere) {
  add_inbox();
  Folder kept = make_folder("Kept");
  Note note = make_note(kept.id, "Existing");
  // Puts a file in the folder before the failures start, so the comparison also shows that
  // clean-up after a failed import does not remove files that were there already.
  ok(db().add_attachment("a.png", "image/png", bytes_of("old"), std::string("old-file"), 10));
  ok(db().link_attachment(note.id, "old-file"));

  Json fine_folders = Json::array({folder_json("f1", nullptr, "One")});
  Json good = attachment_json("a1", "first bytes");
  // The two flags change the library before a case runs and are undone after it, so the cases
  // don't depend on their order.
  struct Case {
    std::string name;
    Json doc;
    std::string code;
    std::string message;  // exact, or the beginning when it ends with "..."
    bool without_inbox = false;
    bool attachments_dir_is_a_file = false;
  };
  // The six bytes of "second" fill eight base64 symbols exactly, so the added "=" is the symbol
  // with code 61 at offset 8 that the expected message names.
  Json bad_base64 = attachment_json("a2", "second");
  bad_base64["dataBase64"] = "c2Vjb25k=";  // surplus padding
  // Two bytes need a padded group, "eHk=". Without the "=" the data is refused rather than read
  // leniently.
  Json unpadded = attachment_json("a2", "xy");
  unpadded["dataBase64"] = "eHk";
  Json version_two = document(fine_folders);
  version_two["schemaVersion"] = 2;
  // A cycle is reported under the first listed folder whose chain of parents never ends, even if
  // that folder is outside the ring: Child leads to Bx, then X, Y and X again, and Child is named.
  // Duplicate folder ids share one entry in the id map, so the second row repeats the first one's
  // new id. A note that names an attachment as its folder gets that attachment's new id, which the
  // foreign key refuses.
  std::vector<Case> cases = {
      {"schema version", version_two, "validation",
       "Unsupported export schema version 2; expected 1"},
      {"two-folder cycle",
       document(Json::array({folder_json("A", "B", "Alpha"), folder_json("B", "A", "Beta")})),
       "validation", "Import contains a folder cycle at \"Alpha\""},
      {"own parent", document(Json::array({folder_json("S", "S", "Self")})), "validation",
       "Import contains a folder cycle at \"Self\""},
      {"cycle above a sound chain",
       document(Json::array({folder_json("c", "b", "Child"), folder_json("b", "x", "Bx"),
                             folder_json("x", "y", "X"), folder_json("y", "x", "Y")})),
       "validation", "Import contains a folder cycle at \"Child\""},
      {"surplus padding after a written file",
       document(fine_folders, Json::array(), Json::array({good, bad_base64})), "validation",
       "Invalid attachment base64: Invalid symbol 61, offset 8."},
      {"missing padding", document(fine_folders, Json::array(), Json::array({good, unpadded})),
       "validation", "Invalid attachment base64: Invalid padding"},
      {"no inbox for a note",
       document(fine_folders,
                Json::array({note_json("n1", "f1", "Fine"), note_json("n2", "nowhere", "Lost")}),
                Json::array({good})),
       "validation", "No target folder for imported note", /*without_inbox=*/true},
      {"duplicate folder ids",
       document(
           Json::array({folder_json("d", nullptr, "First"), folder_json("d", nullptr, "Second")}),
           Json::array(), Json::array({good})),
       "persistence", "SQLite error: UNIQUE constraint failed: folders.id"},
      {"folder id of another kind",
       document(fine_folders, Json::array({note_json("n1", "a1", "Into an attachment")}),
                Json::array({good})),
       "persistence", "SQLite error: FOREIGN KEY constraint failed"},
      {"attachment file cannot be written",
       document(fine_folders, Json::array({note_json("n1", "f1", "Fine")}), Json::array({good})),
       "persistence", "IO error: ...", false, /*attachments_dir_is_a_file=*/true},
      // A file that cannot be written is reported before any later failure.
      {"unwritable file, then bad base64",
       document(fine_folders, Json::array(), Json::array({good, bad_base64})), "persistence",
       "IO error: ...", false, /*attachments_dir_is_a_file=*/true},
      {"unwritable file, then a note without a folder",
       document(fine_folders, Json::array({note_json("n2", "nowhere", "Lost")}),
                Json::array({good})),
       "persistence", "IO error: ...", /*without_inbox=*/true, /*attachments_dir_is_a_file=*/true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the role is cleared. The row stays, so notes with a folder of their own still have a
    // place and just the homeless one fails.
    if (c.without_inbox) raw_sql("UPDATE folders SET protected_role = NULL WHERE id = 'inbox'");
    if (c.attachments_dir_is_a_file) {
      // The real folder is moved aside with its contents and a plain file takes its place. The
      // temporary stream is closed at the end of its statement, so the text is on disk before the
      // listing below reads it.
      std::filesystem::rename(attachments(), dir_.path() / "moved");
      std::ofstream(attachments()) << "in the way";
    }
    // Taken after the case's own changes, so these belong to the state that must survive.
    LibrarySnapshot before = ok(db().snapshot());
    std::map<std::string, std::string> files_before = attachment_files();

    // The parsed document, its text read with the contents deferred, and
    // the whole text read record by record.
    std::string text = c.doc.dump();
    // The three forms run one after another against the same library. All these documents read
    // without error, so the fault is left for the import itself to find.
    for (const char* form : {"parsed", "deferred", "text"}) {
      SCOPED_TRACE(form);
      const std::string_view f = form;
      NativeError e = f == "text"       ? err(db().import_library_text(text, kNow))
                      : f == "deferred" ? err(db().import_library(deferred_from(text), kNow))
                                        : err(db().import_library(parse(c.doc), kNow));
      EXPECT_EQ(e.code, c.code);
      if (c.message.ends_with("...")) {
        // Drops the three dots and compares just the beginning, because the rest of an IO message
        // depends on the platform.
        EXPECT_TRUE(e.message.starts_with(c.message.substr(0, c.message.size() - 3))) << e.message;
      } else {
        EXPECT_EQ(e.message, c.message);
      }
      EXPECT_EQ(ok(db().snapshot()), before);
      EXPECT_EQ(attachment_files(), files_before);
    }

    if (c.without_inbox) raw_sql("UPDATE folders SET protected_role = 'inbox' WHERE id = 'inbox'");
    if (c.attachments_dir_is_a_file) {
      // The plain file has to go first, since a directory can't be renamed onto it. The checks
      // above use EXPECT rather than ASSERT, so a failed one doesn't skip this restoration and
      // spoil the next case.
      std::filesystem::remove(attachments());
      std::filesystem::rename(dir_.path() / "moved", attachments());
    }
  }
}

TEST_F(PortableTest, ImportAppliesTheFolderNoteAndAttachmentRules) {
  add_inbox();
  // Seven bytes stated as 99, with a checksum that can't match: each mismatch gives a warning of
  // its own, and the real values are stored.
  Json stated_wrong = attachment_json("img", "picture");
  stated_wrong["byteLength"] = 99;
  stated_wrong["checksum"] = std::string(64, 'a');
  Json empty_data = attachment_json("blank", "");
  empty_data["byteLength"] = 12;
  // With no checksum stated there is nothing to contradict, so this attachment brings a warning
  // about its length alone.
  empty_data.erase("checksum");
  Json protected_folder = folder_json("in", nullptr, "Old inbox");
  protected_folder["protectedRole"] = "inbox";
  Json orphan = folder_json("orphan", "gone", "Orphan", 7);
  orphan.erase("createdAt");
  // Times of zero or below count as unset and become the import time. Each is judged by itself:
  // the note further down has createdAt 0 but keeps its updatedAt of 400.
  orphan["createdAt"] = 0;
  orphan["updatedAt"] = -5;

  // Four places that name an attachment. The known id in an image is replaced at the top level and
  // inside a paragraph, the unknown id stays as written, and the same attribute on the paragraph
  // is left alone because the node is not an image.
  Json content = {
      {"type", "doc"},
      {"content",
       Json::array({{{"type", "image"}, {"attrs", {{"attachmentId", "img"}}}},
                    {{"type", "image"}, {"attrs", {{"attachmentId", "elsewhere"}}}},
                    {{"type", "paragraph"},
                     {"attrs", {{"attachmentId", "img"}}},
                     {"content", Json::array({{{"type", "image"},
                                               {"attrs", {{"attachmentId", "blank"}}}}})}}})}};
  Json rules = note_json("n-rules", "child", "Rules", content);
  // Revisions below 1 are raised to 1: the 0 here and the -4 of the next note. The titled note
  // keeps its 2.
  rules["revision"] = 0;
  rules["createdAt"] = 0;
  rules["contentVersion"] = 7;
  rules["archivedAt"] = 11;
  rules["trashedAt"] = 12;
  // Without a title the warning names the note by its id in the file. The titled note below is
  // named by its title.
  Json lost = note_json("n-lost", "missing-folder", "");
  lost["revision"] = -4;
  Json titled = note_json("n-titled", "missing-folder", "Titled");

  // Of the four links just one can be stored: the second repeats the first, the third names an
  // unknown attachment and the fourth an unknown note. They are left out without a warning.
  Json doc = document(
      // the child comes before its parent
      Json::array({folder_json("child", "parent", "Child", 3),
                   folder_json("parent", nullptr, "Parent"), orphan, protected_folder}),
      Json::array({rules, lost, titled}), Json::array({stated_wrong, empty_data}),
      Json::array({{{"noteId", "n-rules"}, {"attachmentId", "img"}},
                   {{"noteId", "n-rules"}, {"attachmentId", "img"}},
                   {{"noteId", "n-rules"}, {"attachmentId", "not-in-file"}},
                   {{"noteId", "not-in-file"}, {"attachmentId", "blank"}}}));
  ImportReport r = ok(db().import_library(parse(doc), kNow));
  // Comparing the whole list pins the order as well: folders, then attachments in file order with
  // length before checksum, then notes. The replaced times, revision and content version bring no
  // warning.
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "Folder \"Orphan\" had a missing parent; imported at top level",
                "Attachment \"img.png\" stated 99 bytes but holds 7; recorded its real length",
                "Attachment \"img.png\" stated a checksum that does not match its bytes; recorded "
                "their real checksum",
                "Attachment \"blank.png\" stated 12 bytes but holds 0; recorded its real length",
                "Note \"n-lost\" referenced a missing folder; moved to Inbox",
                "Note \"Titled\" referenced a missing folder; moved to Inbox",
            }));
  LibrarySnapshot snap = ok(db().snapshot());
  const auto& id = r.id_map;

  // The child was listed first, so its parent's new id had to be settled before the child's row
  // could refer to it.
  const Folder& child = folder_by_id(snap, id.at("child"));
  EXPECT_EQ(child.parent_id, id.at("parent"));
  EXPECT_EQ(child.sibling_order, 3);
  const Folder& orphaned = folder_by_id(snap, id.at("orphan"));
  EXPECT_EQ(orphaned.parent_id, std::nullopt);
  EXPECT_EQ(orphaned.sibling_order, 7);
  EXPECT_EQ(orphaned.created_at, kNow);
  EXPECT_EQ(orphaned.updated_at, kNow);
  EXPECT_EQ(folder_by_id(snap, id.at("parent")).created_at, 100);
  EXPECT_EQ(folder_by_id(snap, id.at("in")).protected_role, std::nullopt);
  // Adds each flag as 0 or 1. The store's own Inbox must remain the one protected folder, whatever
  // role the imported folder claimed.
  int protected_count = 0;
  for (const Folder& f : snap.folders) protected_count += f.protected_role.has_value();
  EXPECT_EQ(protected_count, 1);

  const Note& n = note_by_id(snap, id.at("n-rules"));
  EXPECT_EQ(n.folder_id, id.at("child"));
  EXPECT_EQ(n.revision, 1);
  EXPECT_EQ(n.created_at, kNow);
  EXPECT_EQ(n.updated_at, 400);
  EXPECT_EQ(n.content_version, 1);
  EXPECT_EQ(n.archived_at, 11);
  EXPECT_EQ(n.trashed_at, 12);
  // The content holds images but no text, so the plain text worked out from it is empty.
  EXPECT_EQ(n.plain_text, "");
  const Json& blocks = n.content["content"];
  EXPECT_EQ(blocks[0]["attrs"]["attachmentId"], id.at("img"));
  EXPECT_EQ(blocks[1]["attrs"]["attachmentId"], "elsewhere");
  EXPECT_EQ(blocks[2]["attrs"]["attachmentId"], "img");
  EXPECT_EQ(blocks[2]["content"][0]["attrs"]["attachmentId"], id.at("blank"));
  EXPECT_EQ(note_by_id(snap, id.at("n-lost")).folder_id, "inbox");
  EXPECT_EQ(note_by_id(snap, id.at("n-lost")).revision, 1);
  EXPECT_EQ(note_by_id(snap, id.at("n-titled")).revision, 2);
  EXPECT_EQ(note_by_id(snap, id.at("n-titled")).plain_text, "body");

  const Attachment& img = attachment_by_id(snap, id.at("img"));
  EXPECT_EQ(img.byte_length, 7);
  EXPECT_EQ(img.checksum, sha256_hex(bytes_of("picture")));
  // The stored path is built from the new id and not from the original name, so two imported files
  // with the same name can't collide.
  EXPECT_EQ(img.owned_relative_path, "attachments/" + id.at("img"));
  EXPECT_EQ(img.created_at, 500);
  const Attachment& blank = attachment_by_id(snap, id.at("blank"));
  EXPECT_EQ(blank.byte_length, 0);
  // A missing checksum is filled in from the bytes, even when there are none.
  EXPECT_EQ(blank.checksum, sha256_hex({}));
  EXPECT_EQ(ok(db().get_attachment_bytes(blank.id)), std::optional(std::vector<uint8_t>{}));

  EXPECT_EQ(snap.note_attachments,
            (std::vector<NoteAttachmentLink>{{id.at("n-rules"), id.at("img")}}));
}

TEST_F(PortableTest, ImportingTheSameFileTwiceMakesTwoIndependentCopies) {
  add_inbox();
  Json doc = document(Json::array({folder_json("f", nullptr, "F")}),
                      Json::array({note_json("n", "f", "N")}),
                      Json::array({attachment_json("a", "bytes")}),
                      Json::array({{{"noteId", "n"}, {"attachmentId", "a"}}}));
  ImportReport first = ok(db().import_library(parse(doc), kNow));
  ImportReport second = ok(db().import_library(parse(doc), kNow));
  // The ids are drawn afresh for each import, so nothing from the first copy is overwritten or
  // reused.
  for (const char* old : {"f", "n", "a"}) EXPECT_NE(first.id_map.at(old), second.id_map.at(old));
  LibrarySnapshot snap = ok(db().snapshot());
  // The Inbox plus two copies of F. Notes, links and files have no other source here, so there are
  // two of each.
  EXPECT_EQ(snap.folders.size(), 3u);
  EXPECT_EQ(snap.notes.size(), 2u);
  EXPECT_EQ(snap.note_attachments.size(), 2u);
  EXPECT_EQ(attachment_files().size(), 2u);
}

TEST_F(PortableTest, AnIdListedTwiceMapsToItsLastOccurrence) {
  // A note sharing a folder's id takes the id over: a second note that
  // names that id as its folder then points at a note and fails.
  add_inbox();
  // The note names "inbox" as its folder, but the document lists no such folder. Ids are looked up
  // among the document's own records, so the note counts as having a missing folder although the
  // store has a folder with exactly that id.
  Json doc = document(Json::array({folder_json("x", nullptr, "X")}),
                      Json::array({note_json("x", "inbox", "")}));
  ImportReport r = ok(db().import_library(parse(doc), kNow));
  EXPECT_EQ(r.id_map.size(), 1u);
  EXPECT_EQ(note_by_id(ok(db().snapshot()), r.id_map.at("x")).folder_id, "inbox");
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{"Note \"x\" referenced a missing folder; moved to Inbox"}));
}

// What the store accepts and exports, it imports: a document nests 128
// levels inside the library too, the library's own three levels aside.
TEST_F(PortableTest, TheDeepestDocumentTheStoreTakesImportsAgain) {
  add_inbox();
  Json deep = Json::array();
  // The loop wraps one empty array 126 times, which gives 127 levels, and the doc object around
  // them is the 128th.
  for (int i = 2; i < 128; ++i) deep = Json::array({std::move(deep)});
  deep = {{"type", "doc"}, {"content", std::move(deep)}};
  // The two checks together fix the depth at exactly 128, so the test stays at the limit even if
  // the loop is changed.
  ASSERT_FALSE(nests_deeper_than(deep, 128));
  ASSERT_TRUE(nests_deeper_than(deep, 127));
  ok(db().create_note("inbox", "Deep", deep, 10));
  std::string file = ok(db().export_library_json("0.1.0", kNow));

  ImportReport deferred = ok(db().import_library(deferred_from(file), kNow));
  ReadResult<PortableLibrary> whole = read_portable_library_text(file);
  ASSERT_TRUE(whole.ok()) << whole.error();
  ImportReport tree = ok(db().import_library(std::move(whole).value(), kNow));
  std::vector<Note> notes = ok(db().all_notes());
  // The note created above and one from each import. The file was written before either import, so
  // it holds a single note.
  ASSERT_EQ(notes.size(), 3u);
  for (const Note& n : notes) EXPECT_EQ(n.content, deep) << n.id;
  EXPECT_EQ(deferred.imported_notes + tree.imported_notes, 2);

  // One level more is refused, whichever way the library is read, and
  // nothing of it lands.
  const std::string deeper = [&] {
    std::string text = file;
    // The search starts at the note's content, so an empty list further forward is not hit. The
    // first "[]" from there is the innermost array, and making it "[[]]" takes the document from
    // 128 levels to 129.
    text.replace(text.find("[]", text.find("\"content\":[")), 2, "[[]]");
    return text;
  }();
  ReadResult<DeferredPortableLibrary> refused = read_portable_library_deferred(deeper);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("nesting deeper than 128 levels"), std::string::npos)
      << refused.error();
  EXPECT_EQ(ok(db().all_notes()).size(), 3u);
}

TEST_F(PortableTest, DeepChainsImportWithoutRecursion) {
  constexpr int kDepth = 20000;
  // Listed deepest first, so that every folder comes before its parent.
  Json chain = Json::array();
  for (int i = kDepth - 1; i >= 0; --i) {
    chain.push_back(folder_json("d" + std::to_string(i),
                                i == 0 ? Json(nullptr) : Json("d" + std::to_string(i - 1)),
                                "Level " + std::to_string(i)));
  }
  ImportReport r = ok(db().import_library(parse(document(chain)), kNow));
  EXPECT_TRUE(r.warnings.empty());
  std::vector<Folder> folders = ok(db().list_folders());
  // Holds pointers into the folder list, which must not change while the map is in use. Looking
  // each parent up in the list instead would make the walk over 20000 folders quadratic.
  std::unordered_map<std::string, const Folder*> by_id;
  for (const Folder& f : folders) by_id[f.id] = &f;
  const Folder* bottom = by_id.at(r.id_map.at("d" + std::to_string(kDepth - 1)));
  int depth = 0;
  // Counts steps from child to parent: 20000 folders in one chain have 19999. The walk ends at the
  // folder without a parent.
  for (const Folder* f = bottom; f->parent_id; f = by_id.at(*f->parent_id)) ++depth;
  EXPECT_EQ(depth, kDepth - 1);

  // The same chain closed into a ring is refused, naming the first folder listed.
  LibrarySnapshot before = ok(db().snapshot());
  // The last entry is d0, the top of the chain. Giving it the deepest folder as parent puts all
  // the folders on the ring, so the one named is simply the first in the list, Level 19999.
  chain.back()["parentId"] = "d" + std::to_string(kDepth - 1);
  NativeError e = err(db().import_library(parse(document(chain)), kNow));
  EXPECT_EQ(e.message,
            "Import contains a folder cycle at \"Level " + std::to_string(kDepth - 1) + "\"");
  EXPECT_EQ(ok(db().snapshot()), before);
}

}  // namespace
}  // namespace vx::testing

namespace vx::testing {
namespace {

// Notes are made ready on worker threads in chunks; a failure anywhere,
// in whichever chunk, fails the import as the first failing note in file
// order would alone, and leaves nothing behind.
TEST_F(PortableTest, AFailingNoteInAnyChunkLeavesNothingAndReportsTheFirstInOrder) {
  add_inbox();
  make_note("inbox", "Existing", "kept body");
  Json deep = Json::array();
  // 200 wraps around an empty array, well past the limit of 128 levels.
  for (int i = 0; i < 200; ++i) deep = Json::array({deep});
  Json too_deep = {{"type", "doc"}, {"content", deep}};
  const std::string depth_error = "nesting deeper than";
  const std::string folder_error = "No target folder for imported note";

  // Builds the library as structs rather than through a reader. A reader would refuse the deep
  // document at once, and the import's own check would never be reached.
  auto library_with = [&](const std::vector<std::pair<std::size_t, std::string>>& faults) {
    PortableLibrary lib;
    lib.folders.push_back(Folder{"f", std::nullopt, "Imported", 0, 1, 1, std::nullopt});
    for (std::size_t i = 0; i < 5000; ++i) {
      Note n;
      n.id = "n" + std::to_string(i);
      n.folder_id = "f";
      n.title = "imported " + std::to_string(i);
      n.content = paragraph_doc("zulu body " + std::to_string(i));
      n.revision = 1;
      for (const auto& [at, kind] : faults) {
        if (at != i) continue;
        if (kind == "deep") n.content = too_deep;
        if (kind == "folder") n.folder_id = "nowhere";
      }
      lib.notes.push_back(std::move(n));
    }
    return lib;
  };
  struct Case {
    std::vector<std::pair<std::size_t, std::string>> faults;
    std::string message_start;
    bool without_inbox = false;
  };
  // The single faults sit on the first note, on both sides of 2048, and on the last note. With two
  // faults the one at the lower index must be reported, even if another thread meets the later one
  // sooner. The cases with a folder fault clear the Inbox's role, because with an Inbox such a
  // note would be moved instead of failing.
  const Case cases[] = {
      {{{0, "deep"}}, depth_error},
      {{{2047, "deep"}}, depth_error},
      {{{2048, "deep"}}, depth_error},
      {{{4999, "deep"}}, depth_error},
      {{{2100, "deep"}, {4000, "folder"}}, depth_error, true},
      {{{2100, "folder"}, {4000, "deep"}}, folder_error, true},
      {{{4000, "folder"}, {4001, "deep"}}, folder_error, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_start + " at " + std::to_string(c.faults[0].first));
    if (c.without_inbox) raw_sql("UPDATE folders SET protected_role = NULL WHERE id = 'inbox'");
    LibrarySnapshot before = ok(db().snapshot());
    for (const char* form : {"parsed", "deferred", "text"}) {
      SCOPED_TRACE(form);
      const std::string_view f = form;
      NativeError e;
      if (f == "text") {
        e = err(db().import_library_text(to_json_text(library_with(c.faults)), 9000));
      } else if (f == "deferred") {
        DeferredPortableLibrary d;
        d.library = library_with(c.faults);
        // All the strings are finished before the first is handed over. Growing the vector in
        // between could move them, and it has to live until the import returns for the same
        // reason.
        std::vector<std::string> texts;
        for (const Note& n : d.library.notes) texts.push_back(n.content.dump());
        for (const std::string& t : texts) d.contents.push_back(t);
        e = err(db().import_library(std::move(d), 9000));
      } else {
        e = err(db().import_library(library_with(c.faults), 9000));
      }
      // The text of a document nested too deep is refused as it is read,
      // before any note is looked at.
      const bool deep_anywhere = std::any_of(c.faults.begin(), c.faults.end(),
                                             [](const auto& f) { return f.second == "deep"; });
      // This matters where a folder fault at 2100 comes before a deep note at 4000: the two
      // structured forms report the folder, while the text form reports the depth.
      const std::string& expected = f == "text" && deep_anywhere ? depth_error : c.message_start;
      EXPECT_TRUE(e.message.find(expected) != std::string::npos) << e.message;
      EXPECT_EQ(ok(db().snapshot()), before);
      // Every generated body contains "zulu", so a single search entry left over from the failed
      // import would show here.
      NoteQuery q{NoteScope::all(), std::string("zulu"), std::string("all"), {"title", "asc"}};
      EXPECT_TRUE(ok(db().list_notes(q)).empty());
    }
    if (c.without_inbox) raw_sql("UPDATE folders SET protected_role = 'inbox' WHERE id = 'inbox'");
  }
  // The same library without faults goes in whole, and is found.
  ImportReport report = ok(db().import_library(library_with({}), 9000));
  EXPECT_EQ(report.imported_notes, 5000);
  // No other body contains this term, since 4999 is the highest index, so exactly one note can
  // match.
  NoteQuery q{
      NoteScope::all(), std::string("zulu body 4999"), std::string("all"), {"title", "asc"}};
  std::vector<NoteSummary> found = ok(db().list_notes(q));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, report.id_map.at("n4999"));
}

// The import indexes its own notes; afterwards, whether it went in or not,
// the store's writes are indexed as before, and searches find exactly the
// notes the substring rule finds.
TEST_F(PortableTest, SearchesFindExactlyTheImportedNotesAndLaterWritesStayIndexed) {
  add_inbox();
  Note existing = make_note("inbox", "Existing", "kept body");
  auto search = [&](const std::string& term) {
    std::set<std::string> ids;
    NoteQuery q{NoteScope::all(), term, std::string("all"), {"title", "asc"}};
    for (const NoteSummary& s : ok(db().list_notes(q))) ids.insert(s.id);
    return ids;
  };
  // Read from the database file and returned as text, which is why the count is compared with "0".
  auto pending = [&] { return query_text(db_file(), "SELECT count(*) FROM note_search_pending"); };
  // A save folds in the pending rows the triggers recorded for it.
  int64_t word = 0;
  // Loads the note anew each time, because a save has to name the current revision and every
  // earlier call raised it. The closing x keeps the terms apart: "kilo1" would also be found in
  // "kilo10", "kilo1x" is not.
  auto save_is_found = [&] {
    Note n = ok(db().get_note(existing.id)).value();
    const std::string term = "kilo" + std::to_string(++word) + "x";
    ok(db().save_note({n.id, n.revision, n.title, paragraph_doc(term)}, 7000 + word));
    EXPECT_EQ(search(term), std::set<std::string>{existing.id});
    EXPECT_EQ(pending(), "0");
  };

  Json notes = Json::array();
  for (int i = 0; i < 3000; ++i) {
    notes.push_back(note_json("n" + std::to_string(i), "f1", "imported " + std::to_string(i)));
  }
  // Listed last, so the import meets 3000 good notes before the one that makes it fail.
  notes.push_back(note_json("lost", "nowhere", "no folder"));
  Json doc = document(Json::array({folder_json("f1", nullptr, "One")}), notes);
  // Without the role the last note has nowhere to go and the import fails. Restoring it below lets
  // the very same document succeed.
  raw_sql("UPDATE folders SET protected_role = NULL WHERE id = 'inbox'");
  err(db().import_library(parse(doc), kNow));
  EXPECT_TRUE(search("imported").empty());
  save_is_found();

  raw_sql("UPDATE folders SET protected_role = 'inbox' WHERE id = 'inbox'");
  ImportReport report = ok(db().import_library(parse(doc), kNow));
  EXPECT_EQ(pending(), "0");
  // "imported 12" covers 12, 120 to 129 and 1200 to 1299, which is 111 notes and not just one. The
  // others match a single note or all the numbered ones.
  for (const std::string term : {"imported 12", "imported 2999", "no folder", "imported"}) {
    SCOPED_TRACE(term);
    std::set<std::string> expected;
    // Works out the expected ids from the titles with a plain substring search, independently of
    // the index. Titles are enough because the bodies contain none of these terms.
    for (const Json& n : notes) {
      const std::string title = n["title"].get<std::string>();
      if (title.find(term) != std::string::npos) {
        expected.insert(report.id_map.at(n["id"].get<std::string>()));
      }
    }
    // Guards against a comparison of two empty sets, which would pass without showing anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(search(term), expected);
  }
  save_is_found();
  // The saves replaced the body this note was created with, so its old words must have left the
  // index too.
  EXPECT_EQ(search("kept body"), std::set<std::string>{});
}

}  // namespace
}  // namespace vx::testing

namespace vx::testing {
namespace {

// A library's export with every id replaced by what identifies its record
// to a person (a folder's path of names, a note's title and creation time,
// an attachment's name), lists sorted: equal for two imports of one file,
// whatever ids each drew.
Json by_content(Database& db) {
  OrderedJson doc = to_json(ok(db.export_library("0.1.0", 1)));
  std::map<std::string, std::string> label;
  // An empty string stands for no parent and ends the walk below. A parent id that is not listed
  // would be looked up as an empty string as well, so the walk stops there too.
  std::map<std::string, std::string> parent;
  for (const auto& f : doc["folders"]) {
    parent[f["id"].get<std::string>()] =
        f["parentId"].is_string() ? f["parentId"].get<std::string>() : "";
  }
  for (const auto& f : doc["folders"]) {
    std::string path;
    // Climbs from the folder to the top and puts each name in front, so Child inside Top becomes
    // "Top/Child/". Folders with the same name under different parents keep different labels.
    for (std::string at = f["id"].get<std::string>(); !at.empty(); at = parent[at]) {
      for (const auto& g : doc["folders"]) {
        if (g["id"] == at) path = g["name"].get<std::string>() + "/" + path;
      }
    }
    label[f["id"].get<std::string>()] = "folder " + path;
  }
  for (const auto& n : doc["notes"]) {
    // The creation time tells apart notes with the same title. Two notes that share both would get
    // the same label.
    label[n["id"].get<std::string>()] = "note " + n["title"].get<std::string>() + "@" +
                                        std::to_string(n["createdAt"].get<int64_t>());
  }
  for (const auto& a : doc["attachments"]) {
    label[a["id"].get<std::string>()] = "attachment " + a["originalName"].get<std::string>();
  }
  // The labels take the part of the old ids, and the lists are sorted after the replacement, so
  // the result doesn't depend on the ids drawn.
  return with_ids(std::move(doc), label);
}

// A fresh library with an Inbox and one note of its own.
struct Library {
  // Declared before the database on purpose: members are initialized in this order and open()
  // needs the folder. They are destroyed in reverse, so the database closes before its folder goes
  // away.
  TempDir dir;
  Database db = open();

  Database open() {
    Result<Database> opened =
        Database::open(dir.path() / "vexalune.db", dir.path() / "attachments");
    if (!opened.ok()) throw std::runtime_error(opened.error().message);
    Database d = std::move(opened).value();
    (void)ok(d.seed_if_new(10));
    return d;
  }
};

class PortableTextTest : public PortableTest {};

TEST_F(PortableTextTest, TheTextReadRecordByRecordImportsWhatTheParsedDocumentImports) {
  Json big_note_list = Json::array();
  for (int i = 0; i < 9000; ++i) {
    big_note_list.push_back(note_json("n" + std::to_string(i), i % 2 ? "f1" : "f2",
                                      "Note " + std::to_string(i),
                                      paragraph_doc("body " + std::to_string(i))));
  }
  Json big_attachments = Json::array();
  Json big_links = Json::array();
  // The lengths run from 70000 to 70069, about 4.9 million bytes together. The letters repeat
  // after 26, but no two lengths are equal, so swapped files would be noticed.
  for (int i = 0; i < 70; ++i) {
    big_attachments.push_back(attachment_json(
        "a" + std::to_string(i), std::string(70000 + i, static_cast<char>('a' + i % 26))));
    big_links.push_back(
        {{"noteId", "n" + std::to_string(i)}, {"attachmentId", "a" + std::to_string(i)}});
  }
  // Lists a child before its parent and a folder whose parent is unknown, so the record by record
  // reading can't count on a parent having been seen already.
  Json folders = Json::array({folder_json("f2", "f1", "Child"), folder_json("f1", nullptr, "Top"),
                              folder_json("lost", "gone", "Orphan")});
  Json pictured = note_json("p", "f1", "Pictured", image_doc("a0"));
  pictured["archivedAt"] = 7000;
  pictured["trashedAt"] = 7001;
  Json misplaced = note_json("m", "nowhere", "");
  // An id outside ASCII, and a title whose tab, quotes and backslash are escaped in the text, so
  // strings have to be decoded before they are stored or compared.
  Json escaped = note_json("e\u00e9", "f1", "Tab\tand \"quotes\" \\ and \u2603");
  // Keys in any order and unknown keys are read as the parsed document
  // reads them, the last of a repeated key included.
  std::string reordered =
      R"({"noteAttachments":[{"attachmentId":"a","noteId":"n","extra":1}],"app":{"version":"x","name":"y"},)"
      R"("folders":[{"name":"Only","id":"f","siblingOrder":3,"createdAt":5,"updatedAt":6}],)"
      R"("notes":[["n","f","As an array",{"type":"doc","content":[]},1,"",1,2,3,null,4]],)"
      R"("attachments":[],"attachments":[)" +
      attachment_json("a", "last wins").dump() +
      R"(],"schemaVersion":1,"contentVersion":9,"exportedAt":1500,"unknown":{"deep":[1,2,{}]}})";
  struct Case {
    std::string name;
    std::string text;
  };
  // The last text gives its links before the note and attachment they name, lists attachments
  // twice with the second list counting, leaves out the folder's parentId, and writes its note as
  // an array with the fields in a fixed order.
  const Case cases[] = {
      {"empty", document(Json::array()).dump()},
      {"folders, orphan and a note moved to the Inbox",
       document(folders, Json::array({pictured, misplaced, escaped}),
                Json::array({attachment_json("a0", "png bytes")}),
                Json::array({{{"noteId", "p"}, {"attachmentId", "a0"}},
                             {{"noteId", "p"}, {"attachmentId", "a0"}},
                             {{"noteId", "p"}, {"attachmentId", "none"}}}))
           .dump(2)},
      {"runs of notes, attachments and links",
       document(folders, big_note_list, big_attachments, big_links).dump()},
      {"reordered, repeated and unknown keys, a note as an array", reordered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two new libraries for each case, seeded alike, so a difference between them can only come
    // from the way the text was imported.
    Library parsed, streamed;
    ReadResult<PortableLibrary> read = read_portable_library_text(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    ImportReport expected = ok(parsed.db.import_library(std::move(read).value(), kNow));
    ImportReport got = ok(streamed.db.import_library_text(c.text, kNow));
    // The fields are compared one at a time because the reports are not equal as a whole: the text
    // form returns no id map. That is also why the libraries are compared by labels and not by
    // ids.
    EXPECT_EQ(got.imported_folders, expected.imported_folders);
    EXPECT_EQ(got.imported_notes, expected.imported_notes);
    EXPECT_EQ(got.imported_attachments, expected.imported_attachments);
    EXPECT_EQ(got.warnings, expected.warnings);
    EXPECT_TRUE(got.id_map.empty());
    EXPECT_EQ(by_content(streamed.db), by_content(parsed.db));
    // The files hold the same bytes.
    LibrarySnapshot snap = ok(streamed.db.snapshot());
    for (const Attachment& a : snap.attachments) {
      std::optional<std::vector<uint8_t>> bytes = ok(streamed.db.get_attachment_bytes(a.id));
      ASSERT_TRUE(bytes.has_value()) << a.original_name;
      // Hashes the bytes read back and compares them with the recorded checksum. A missing
      // checksum becomes an empty string, so it fails the comparison instead of throwing.
      EXPECT_EQ(sha256_hex(*bytes), a.checksum.value_or("")) << a.original_name;
    }
  }
}

TEST_F(PortableTextTest, ATextThatDoesNotReadIsRefusedWithTheReadersTextAndNothingWritten) {
  add_inbox();
  Note kept = make_note("inbox", "Kept", "body");
  Json good = document(Json::array({folder_json("f", nullptr, "F")}),
                       Json::array({note_json("n", "f", "N")}),
                       Json::array({attachment_json("a", "bytes")}));
  std::string dumped = good.dump();
  // Works on a copy and replaces one key completely, so each text built this way differs from the
  // good document in just that key.
  auto with = [&](const std::string& key, Json value) {
    Json doc = good;
    doc[key] = std::move(value);
    return doc.dump();
  };
  Json no_title = note_json("n2", "f", "gone");
  no_title.erase("title");
  Json numeric_title = note_json("n2", "f", "x");
  numeric_title["title"] = 5;
  Json bad_link = {{"noteId", "n"}};
  Json deep = Json::array();
  // Placed under an unknown key further down, so the depth limit is shown to hold for values that
  // are otherwise skipped.
  for (int i = 0; i < 200; ++i) deep = Json::array({deep});
  Json missing_app = good;
  missing_app.erase("app");
  // Two faults in one text: the import has to stop at the same one as the reader, or the messages
  // would differ.
  Json two_faults = good;
  two_faults["notes"].push_back(no_title);
  two_faults["attachments"].push_back({{"id", 1}});
  // Covers empty and cut off text, text after the end, wrong types at the top and inside records,
  // missing fields, too much nesting and bad characters. The last two texts hold a lone surrogate
  // escape and two bytes that are not UTF-8; those bytes are joined on separately because a raw
  // string does not interpret \x escapes.
  const std::string cases[] = {
      "",
      "   ",
      "{",
      dumped.substr(0, dumped.size() / 2),
      dumped + " x",
      "[1, 2]",
      "\"a library\"",
      "17",
      "null",
      with("notes", Json::array({note_json("n", "f", "N"), no_title})),
      with("notes", Json::array({numeric_title})),
      with("notes", "not a list"),
      with("notes", Json::object()),
      with("folders", Json::array({1})),
      with("noteAttachments", Json::array({bad_link})),
      with("attachments", Json::array({{{"id", "a"}}})),
      with("schemaVersion", "1"),
      with("exportedAt", -1.5),
      with("app", Json::array()),
      with("unknown", deep),
      missing_app.dump(),
      two_faults.dump(),
      R"({"schemaVersion":1,"folders":[{"id":"f","name":"\ud800","siblingOrder":0,"createdAt":1,"updatedAt":1}]})",
      std::string(R"({"schemaVersion":1,"x":")") + "\xff\xfe" + R"("})",
  };
  LibrarySnapshot before = ok(db().snapshot());
  std::map<std::string, std::string> files_before = attachment_files();
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 120));
    // The reader's refusal sets the expected message, so the wording isn't repeated in the table.
    ReadResult<PortableLibrary> read = read_portable_library_text(text);
    ASSERT_FALSE(read.ok());
    NativeError e = err(db().import_library_text(text, kNow));
    EXPECT_EQ(e.code, "validation");
    // An array is never the form of a file of this store: refused as a
    // value of the wrong type.
    if (text == "[1, 2]") {
      EXPECT_EQ(e.message, "invalid type: sequence, expected struct PortableLibrary");
    } else {
      EXPECT_EQ(e.message, read.error());
    }
    EXPECT_EQ(ok(db().snapshot()), before);
    EXPECT_EQ(attachment_files(), files_before);
  }
  EXPECT_EQ(ok(db().get_note(kept.id))->title, "Kept");
}

}  // namespace
}  // namespace vx::testing
