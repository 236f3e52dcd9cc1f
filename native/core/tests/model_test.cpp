/*
 * These tests fix the JSON contract of the records in both directions. Writing is compared with
 * literal text, so key order and the choice between null and a left-out key are part of what is
 * checked. Reading is tried with objects and with positional arrays, followed by a table of bad
 * inputs and the exact error text for each. The final tests cover text that is not UTF-8 and the
 * wording used to describe a found value.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vx/records.h"

namespace vx {
namespace {

Json j(const std::string& text) {
  return Json::parse(text);
}

// Record keys come out in a fixed order, but keys inside a note's content come out sorted: "type"
// is given before "content" below and written after it.
TEST(RecordJsonTest, WrittenShapes) {
  Folder folder{"f1", std::nullopt, "Inbox", 0, 5, 6, std::nullopt};
  EXPECT_EQ(to_json_text(folder),
            R"({"id":"f1","parentId":null,"name":"Inbox","siblingOrder":0,"createdAt":5,)"
            R"("updatedAt":6,"protectedRole":null})");

  // The content version is not set here, so the 1 in the expected text is the record's default.
  Note note;
  note.id = "n1";
  note.folder_id = "f1";
  note.title = "T";
  note.content = j(R"({"type":"doc","content":[]})");
  note.plain_text = "";
  note.created_at = 1;
  note.updated_at = 2;
  note.revision = 3;
  note.trashed_at = 9;
  EXPECT_EQ(to_json_text(note),
            R"({"id":"n1","folderId":"f1","title":"T","content":{"content":[],"type":"doc"},)"
            R"("contentVersion":1,"plainText":"","createdAt":1,"updatedAt":2,"revision":3,)"
            R"("archivedAt":null,"trashedAt":9})");

  // The update time comes before the creation time in a summary, in the initialiser as in the
  // text, which is the reverse of a full note. The values 2 and 1 differ so that a swap is
  // noticed.
  NoteSummary summary{"n1", "f1", "T", "p", 2, 1, 3, std::nullopt, std::nullopt};
  EXPECT_EQ(to_json_text(summary),
            R"({"id":"n1","folderId":"f1","title":"T","preview":"p","updatedAt":2,"createdAt":1,)"
            R"("revision":3,"archivedAt":null,"trashedAt":null})");

  // Absent checksum and path are left out altogether, unlike the absent times of a note or the
  // absent parent of a folder, which are written as null.
  Attachment bare{"a1", "x.png", "image/png", 0, 7, std::nullopt, std::nullopt};
  EXPECT_EQ(to_json_text(bare),
            R"({"id":"a1","originalName":"x.png","mediaType":"image/png","byteLength":0,)"
            R"("createdAt":7})");
  Attachment full = bare;
  full.checksum = "ab";
  full.owned_relative_path = "attachments/a1";
  EXPECT_EQ(to_json_text(full),
            R"({"id":"a1","originalName":"x.png","mediaType":"image/png","byteLength":0,)"
            R"("createdAt":7,"checksum":"ab","ownedRelativePath":"attachments/a1"})");

  EXPECT_EQ(to_json_text(LibraryCounts{}),
            R"({"all":0,"inbox":0,"archive":0,"trash":0,"byFolder":{}})");
  EXPECT_EQ(to_json_text(SaveReceipt{"n", 2, 3}), R"({"noteId":"n","revision":2,"updatedAt":3})");
  // Empty lists are written as [] and their keys stay in place.
  EXPECT_EQ(to_json_text(LibrarySnapshot{}),
            R"({"folders":[],"notes":[],"attachments":[],"noteAttachments":[]})");
  PortableAttachment pa{"a", "n", "m", 1, 2, std::nullopt, "QQ=="};
  EXPECT_EQ(to_json_text(pa),
            R"({"id":"a","originalName":"n","mediaType":"m","byteLength":1,"createdAt":2,)"
            R"("dataBase64":"QQ=="})");
  ImportReport report{1, 2, 3, {"w"}, {{"old", "new"}}};
  EXPECT_EQ(to_json_text(report),
            R"({"importedFolders":1,"importedNotes":2,"importedAttachments":3,"warnings":["w"],)"
            R"("idMap":{"old":"new"}})");
}

TEST(RecordJsonTest, ReadsObjectAndArrayForms) {
  // The optional parentId and protectedRole may be missing, and the unknown key "extra" is ignored
  // whatever its value.
  ReadResult<Folder> folder = read_folder(j(R"({"id":"f","name":"N","siblingOrder":1,)"
                                            R"("createdAt":2,"updatedAt":3,"extra":[1]})"));
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder.value(), (Folder{"f", std::nullopt, "N", 1, 2, 3, std::nullopt}));
  ReadResult<Folder> with_null = read_folder(j(R"({"id":"f","parentId":null,"name":"N",)"
                                               R"("siblingOrder":1,"createdAt":2,"updatedAt":3})"));
  ASSERT_TRUE(with_null.ok());
  // An explicit null reads the same as a missing optional key.
  EXPECT_EQ(with_null.value(), folder.value());

  // Array elements are taken by position: note id, expected revision, title, content. The order is
  // thus part of the format, and reordering the fields would break this form while objects still
  // read correctly.
  ReadResult<SaveNoteInput> from_array =
      read_save_note_input(j(R"(["note-7", 3, "Title", {"type": "doc"}])"));
  ReadResult<SaveNoteInput> from_object = read_save_note_input(
      j(R"({"noteId":"note-7","expectedRevision":3,"title":"Title","content":{"type":"doc"}})"));
  ASSERT_TRUE(from_array.ok() && from_object.ok());
  EXPECT_EQ(from_array.value(), from_object.value());

  ReadResult<Note> null_content =
      read_note(j(R"({"id":"n","folderId":"f","title":"","content":null,"contentVersion":1,)"
                  R"("plainText":"","createdAt":1,"updatedAt":1,"revision":1})"));
  ASSERT_TRUE(null_content.ok()) << null_content.error();
  // Null is a valid content value and is kept as a null Json, while the missing archivedAt becomes
  // an empty optional.
  EXPECT_TRUE(null_content.value().content.is_null());
  EXPECT_FALSE(null_content.value().archived_at);

  struct QueryCase {
    std::string json;
    NoteQuery expected;
  };
  NoteSort sort{"title", "asc"};
  // A scope can be an object or an array led by its kind. Kinds other than folder need no id, and
  // the cases show an inbox with a folderId and a trash array with an extra element being accepted
  // with the surplus dropped.
  const QueryCase queries[] = {
      {R"({"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}})",
       {NoteScope::all(), std::nullopt, std::nullopt, sort}},
      {R"({"scope":{"kind":"all"},"search":null,"searchScope":null,)"
       R"("sort":{"key":"title","direction":"asc"}})",
       {NoteScope::all(), std::nullopt, std::nullopt, sort}},
      {R"([["folder","x"],"q","all",["title","asc"]])", {NoteScope::folder("x"), "q", "all", sort}},
      {R"({"scope":{"kind":"inbox","folderId":"x"},"sort":{"key":"title","direction":"asc"}})",
       {NoteScope::inbox(), std::nullopt, std::nullopt, sort}},
      {R"({"scope":["trash","ignored"],"sort":["title","asc"]})",
       {NoteScope::trash(), std::nullopt, std::nullopt, sort}},
  };
  for (const QueryCase& c : queries) {
    ReadResult<NoteQuery> q = read_note_query(j(c.json));
    // The value may be used only after a successful read, so a failure stops the test here and
    // prints the input with the error.
    ASSERT_TRUE(q.ok()) << c.json << ": " << q.error();
    EXPECT_EQ(q.value(), c.expected) << c.json;
  }

  // The one field is optional, so an array with no elements is enough; records with required
  // fields report a length error for it.
  ReadResult<ImportOptions> empty_options = read_import_options(j("[]"));
  ASSERT_TRUE(empty_options.ok());
  EXPECT_FALSE(empty_options.value().id_policy);
}

TEST(RecordJsonTest, ReaderFailureTexts) {
  using Reader = std::function<std::string(const Json&)>;
  // The readers return different result types, so each is wrapped in a function giving plain text:
  // the error, or "<ok>" on success. That lets one table hold cases for all of them.
  auto text_of = [](auto reader) -> Reader {
    return [reader](const Json& v) {
      auto r = reader(v);
      return r.ok() ? std::string("<ok>") : r.error();
    };
  };
  const Reader note = text_of(read_note);
  const Reader folder = text_of(read_folder);
  const Reader scope = text_of(read_note_scope);
  const Reader query = text_of(read_note_query);
  const Reader save = text_of(read_save_note_input);
  const Reader library = text_of(read_portable_library);
  const Reader options = text_of(read_import_options);
  const Reader link = text_of(read_note_attachment_link);

  // An object left open after the last key. A case adds the value and the closing brace, for
  // example "2.0}", so the revision is the only thing that can be wrong.
  const std::string save_ok_but = R"({"noteId":"n","title":"t","content":null,"expectedRevision":)";
  struct Case {
    Reader reader;
    std::string json;
    std::string text;
  };
  // A wrong kind of value is an "invalid type", even 2.0, which is a whole number. An integer out
  // of range is an "invalid value": 9223372036854775807 is accepted and one more is not. Objects
  // are checked in sorted key order, so {"title":5,"noteId":true} complains about noteId. A bad
  // value is reported before a missing key, as with parentId 7 in a folder that also lacks a name.
  const Case cases[] = {
      {save, save_ok_but + "2.0}", "invalid type: floating point `2.0`, expected i64"},
      {save, save_ok_but + "\"2\"}", "invalid type: string \"2\", expected i64"},
      {save, save_ok_but + "9223372036854775807}", "<ok>"},
      {save, save_ok_but + "-9223372036854775808}", "<ok>"},
      {save, save_ok_but + "9223372036854775808}",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {save, save_ok_but + "18446744073709551615}",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {save, save_ok_but + "true}", "invalid type: boolean `true`, expected i64"},
      {save, save_ok_but + "null}", "invalid type: null, expected i64"},
      {save, save_ok_but + "[]}", "invalid type: sequence, expected i64"},
      {save, save_ok_but + "{}}", "invalid type: map, expected i64"},
      {save, "\"x\"", "invalid type: string \"x\", expected struct SaveNoteInput"},
      {save, "5", "invalid type: integer `5`, expected struct SaveNoteInput"},
      {save, R"(["n", 1, "t"])", "invalid length 3, expected struct SaveNoteInput with 4 elements"},
      {save, R"(["n", 1, "t", null, 5])", "invalid length 5, expected fewer elements in array"},
      {save, R"(["n", "1", "t"])", "invalid type: string \"1\", expected i64"},
      {save, "{}", "missing field `noteId`"},
      {save, R"({"title":5,"noteId":true})", "invalid type: boolean `true`, expected a string"},
      {folder, R"({"id":"f","name":"N","siblingOrder":1,"createdAt":2})",
       "missing field `updatedAt`"},
      {folder, R"({"id":"f","parentId":7})", "invalid type: integer `7`, expected a string"},
      {folder, "[]", "invalid length 0, expected struct Folder with 7 elements"},
      {note, "null", "invalid type: null, expected struct Note"},
      {note, R"(["n","f","t",null,1,"",1,1,1,null])",
       "invalid length 10, expected struct Note with 11 elements"},
      {link, R"(["n"])", "invalid length 1, expected struct NoteAttachmentLink with 2 elements"},
      {scope, R"({"kind":"folder"})", "missing field `folderId`"},
      {scope, R"({"folderId":"x"})", "missing field `kind`"},
      {scope, R"({"kind":"Folder","folderId":"x"})",
       "unknown variant `Folder`, expected one of `all`, `inbox`, `archive`, `trash`, `folder`"},
      {scope, R"({"kind":5})", "invalid type: integer `5`, expected variant identifier"},
      {scope, R"({"kind":"folder","folderId":5})", "invalid type: integer `5`, expected a string"},
      {scope, "\"all\"", "invalid type: string \"all\", expected internally tagged enum NoteScope"},
      {scope, R"(["folder"])",
       "invalid length 0, expected struct variant NoteScope::Folder with 1 element"},
      {scope, R"(["folder","a","b"])", "invalid length 3, expected fewer elements in array"},
      {query, R"([{"kind":"all"}])", "invalid length 3, expected struct NoteQuery with 4 elements"},
      {query, R"({"scope":{"kind":"all"},"sort":{"key":"title"}})", "missing field `direction`"},
      {query, R"({"scope":{"kind":"all"},"search":1,"sort":{"key":"title","direction":"asc"}})",
       "invalid type: integer `1`, expected a string"},
      {options, "\"remap\"", "invalid type: string \"remap\", expected struct ImportOptions"},
      {options, R"(["remap", 1])", "invalid length 2, expected fewer elements in array"},
      {library,
       R"({"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":{"name":"a","version":"v"},)"
       R"("folders":[],"notes":[],"attachments":[]})",
       "missing field `noteAttachments`"},
      {library,
       R"({"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":{"name":"a","version":"v"},)"
       R"("folders":{},"notes":[],"attachments":[],"noteAttachments":[]})",
       "invalid type: map, expected a sequence"},
      {library,
       R"({"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":["a"],)"
       R"("folders":[],"notes":[],"attachments":[],"noteAttachments":[]})",
       "invalid length 1, expected struct AppInfo with 2 elements"},
      // Of two bad values the key that sorts first is reported.
      {library, R"({"notes":[5],"folders":[{"id":1}]})",
       "invalid type: integer `1`, expected a string"},
      {library, R"([1,1,0,["a","v"],[],[],[{"id":"a"}],[]])", "missing field `originalName`"},
  };
  // Arrays are read from the left, so ["n","1","t"] fails on the string "1" before its short
  // length matters. A query array holding just the scope reports length 3, not 1: the two optional
  // search fields are passed over and sort, at index 3, is the first one lacking. For a folder
  // scope, the short form leaves the kind out of the reported length (0 for ["folder"]), while the
  // long form counts it (3 for ["folder","a","b"]).
  for (const Case& c : cases) {
    // The whole message is compared, so rewording an error in a reader means changing the table as
    // well.
    EXPECT_EQ(c.reader(j(c.json)), c.text) << c.json;
  }
}

// Text that is not UTF-8 (made in code, never read from the library) is
// written with replacement characters instead of throwing.
TEST(RecordJsonTest, WritingNeverThrows) {
  // The bad byte 0xff turns into EF BF BD and the rest of the record is written as usual.
  Folder folder{"f", std::nullopt, "bad\xff", 0, 0, 0, std::nullopt};
  EXPECT_EQ(to_json_text(folder),
            "{\"id\":\"f\",\"parentId\":null,\"name\":\"bad\xEF\xBF\xBD\",\"siblingOrder\":0,"
            "\"createdAt\":0,\"updatedAt\":0,\"protectedRole\":null}");
  Note note;
  // A lead byte cut off by the end of the string also gives one replacement character, here inside
  // content, which is written as a Json value and not as a plain string field.
  note.content = Json("x\xc3");
  // Only the content matters, so the rest of the default note is not spelled out.
  EXPECT_NE(to_json_text(note).find("\"content\":\"x\xEF\xBF\xBD\""), std::string::npos);
}

TEST(RecordJsonTest, StringDescriptionsEscapeLikeADebugPrint) {
  // Quotes, backslashes and newlines in the found string are escaped, which keeps the message on
  // one line and its quoting clear.
  EXPECT_EQ(reader::describe_found(Json("a\"b\\c\nd")), R"(string "a\"b\\c\nd")");
  // Numbers stand between backticks, with integers and floating point named apart and the sign
  // kept.
  EXPECT_EQ(reader::describe_found(Json(1.5)), "floating point `1.5`");
  EXPECT_EQ(reader::describe_found(Json(-4)), "integer `-4`");
}

}  // namespace
}  // namespace vx
