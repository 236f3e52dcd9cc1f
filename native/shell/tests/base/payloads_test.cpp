/*
 * Pins how command payloads are read from JSON into their structs, and the exact texts when they
 * cannot be. Readers take either an object with named keys or an array with the fields in order,
 * and throw ArgumentError with a reason; CommandContext::payload then puts the argument and
 * command names in front of it. The last test covers a shortcut for imports, where
 * locate_import_payload finds the library's text inside the message so that it can be read from
 * there.
 */
#include "payloads.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vexalune::shell {
namespace {

// If the text is not valid JSON, std::get throws, so a slip in a test's input cannot pass for a
// refusal by the reader.
vx::Json parse(const std::string& text) {
  return std::get<vx::Json>(vx::parse_json(text));
}

// The reason text of a payload that cannot be read, or "" when it reads.
template <class Reader>
std::string reason(Reader reader, const std::string& text) {
  // Only ArgumentError counts as a refusal; an exception of another type leaves this function and
  // fails the test.
  try {
    (void)reader(parse(text));
    return "";
  } catch (const ArgumentError& e) {
    return e.what();
  }
}

struct RefusalCase {
  std::string name;
  // The same signature for all rows, whichever struct the reader returns, so that they fit in one
  // table.
  std::function<std::string(const std::string&)> read;
  std::string input;
  std::string reason;
};

// Hides the payload type by reducing a read to its reason text. The reader is captured by value,
// since the function is kept in the table and called later.
template <class Reader>
std::function<std::string(const std::string&)> with(Reader reader) {
  return [reader](const std::string& text) { return reason(reader, text); };
}

TEST(PayloadReaders, RefusalTexts) {
  // An array needs a place for every field, optional ones too: ["Work"] is too short for
  // CreateFolderPayload, though an object with only "name" reads. Order decides which of two
  // failures is told: an empty library is reported before options of the wrong type. The integer
  // 9223372036854775808 is one more than i64 can hold, so it is an invalid value and not an
  // invalid type.
  const RefusalCase cases[] = {
      {"too-short array", with(read_payload<CreateFolderPayload>), R"(["Work"])",
       "invalid length 1, expected struct CreateFolderPayload with 2 elements"},
      {"one-field record", with(read_payload<IdPayload>), R"([])",
       "invalid length 0, expected struct IdPayload with 1 element"},
      {"three fields", with(read_payload<MoveFolderPayload>), R"(["f", null])",
       "invalid length 2, expected struct MoveFolderPayload with 3 elements"},
      {"four fields", with(read_payload<AddAttachmentPayload>), R"(["a", "b", "c"])",
       "invalid length 3, expected struct AddAttachmentPayload with 4 elements"},
      {"too-long array", with(read_payload<CreateFolderPayload>), R"(["a", null, "x"])",
       "invalid length 3, expected fewer elements in array"},
      {"not an object", with(read_payload<OpenNoteWindowPayload>), R"("note-1")",
       "invalid type: string \"note-1\", expected struct OpenNoteWindowPayload"},
      {"null payload", with(read_payload<IdPayload>), "null",
       "invalid type: null, expected struct IdPayload"},
      {"first required field named", with(read_payload<MoveNotePayload>), "{}",
       "missing field `noteId`"},
      {"number is not a boolean", with(read_payload<TrashPayload>), R"({"noteId":"n","trashed":1})",
       "invalid type: integer `1`, expected a boolean"},
      {"fraction is not an integer", with(read_payload<MoveFolderPayload>),
       R"({"folderId":"f","parentId":null,"index":2.5})",
       "invalid type: floating point `2.5`, expected i64"},
      {"past i64", with(read_payload<ReorderFolderPayload>),
       R"({"folderId":"f","index":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"null required text", with(read_payload<RenameFolderPayload>), R"({"id":null,"name":"x"})",
       "invalid type: null, expected a string"},
      {"library checked first", with(read_payload<ImportPayload>),
       R"({"library":{},"options":"remap"})", "missing field `schemaVersion`"},
      {"prefs required", with(read_payload<PrefsPayload>), "{}", "missing field `prefs`"},
      {"options of the wrong type", with(read_payload<ImportPayload>),
       R"({"library":{"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":{"name":"V","version":"1"},"folders":[],"notes":[],"attachments":[],"noteAttachments":[]},"options":"remap"})",
       "invalid type: string \"remap\", expected struct ImportOptions"},
      {"paths must be a list", with(read_payload<ReadDroppedPathsPayload>), R"({"paths":"a.png"})",
       "invalid type: string \"a.png\", expected a sequence"},
      {"paths must hold texts", with(read_payload<ReadDroppedPathsPayload>), R"({"paths":["a",1]})",
       "invalid type: integer `1`, expected a string"},
      {"text contents", with(read_payload<SaveTextPayload>),
       R"({"defaultName":"a.json","contents":5})", "invalid type: integer `5`, expected a string"},
      {"save note as payload", with(read_save_note_payload), R"({"noteId":"n"})",
       "missing field `expectedRevision`"},
      {"query scope kind", with(read_payload<QueryPayload>),
       R"({"query":{"scope":{"kind":"Folder","folderId":"x"},"sort":{"key":"title","direction":"asc"}}})",
       "unknown variant `Folder`, expected one of `all`, `inbox`, `archive`, `trash`, `folder`"},
      // The type failure under the key that sorts first is the one reported.
      {"keys in byte order", with(read_payload<LinkAttachmentPayload>),
       R"({"noteId":1,"attachmentId":2})", "invalid type: integer `2`, expected a string"},
  };
  // The row's name is printed because several rows use the same reader.
  for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.reason) << c.name;
}

TEST(PayloadReaders, ObjectAndArrayFormsRead) {
  // The unknown key "x" is ignored in an object, whereas an extra array element is refused.
  CreateFolderPayload a =
      read_payload<CreateFolderPayload>(parse(R"({"name":"W","parentId":null,"x":1})"));
  CreateFolderPayload b = read_payload<CreateFolderPayload>(parse(R"({"name":"W"})"));
  CreateFolderPayload c = read_payload<CreateFolderPayload>(parse(R"(["W", null])"));
  CreateFolderPayload d = read_payload<CreateFolderPayload>(parse(R"(["W", "inbox"])"));
  // A null parent, a missing one and a null in the array's second place all mean no parent.
  for (const auto* p : {&a, &b, &c}) {
    EXPECT_EQ(p->name, "W");
    EXPECT_FALSE(p->parent_id.has_value());
  }
  // Comparing the optional with a text also fails if it is empty, so no separate check is needed.
  EXPECT_EQ(d.parent_id, "inbox");

  // The reader takes any i64, so a negative index is passed on as it is and not clamped or
  // refused.
  MoveFolderPayload m = read_payload<MoveFolderPayload>(parse(R"({"folderId":"f","index":-3})"));
  EXPECT_EQ(m.index, -3);
  EXPECT_FALSE(m.parent_id.has_value());

  // For these optional fields null means the same as leaving the key out.
  CreateNotePayload n =
      read_payload<CreateNotePayload>(parse(R"({"folderId":"inbox","content":null,"title":null})"));
  EXPECT_FALSE(n.title.has_value());
  EXPECT_FALSE(n.content.has_value());
  CreateNotePayload n2 =
      read_payload<CreateNotePayload>(parse(R"({"folderId":"i","content":{"type":"doc"}})"));
  // Content stays a JSON value, not text, so it is dumped for the comparison.
  EXPECT_EQ(vx::dump_compact(*n2.content), R"({"type":"doc"})");

  // Unlike the optional fields above, prefs must be present, but null is accepted as its value and
  // kept.
  PrefsPayload prefs = read_payload<PrefsPayload>(parse(R"({"prefs":null})"));
  EXPECT_TRUE(prefs.prefs.is_null());

  // An empty text is still a text: bytesBase64 is required and "" satisfies it, while the null id
  // reads as absent.
  AddAttachmentPayload att = read_payload<AddAttachmentPayload>(
      parse(R"({"originalName":"a.png","mediaType":"image/png","bytesBase64":"","id":null})"));
  EXPECT_EQ(att.bytes_base64, "");
  EXPECT_FALSE(att.id.has_value());

  ArchivePayload ar = read_payload<ArchivePayload>(parse(R"(["n", true])"));
  EXPECT_TRUE(ar.archived);
  TrashPayload tr = read_payload<TrashPayload>(parse(R"({"noteId":"n","trashed":false})"));
  EXPECT_FALSE(tr.trashed);

  // An empty list is a valid one; only a value that is no list, or an element that is no text, is
  // refused.
  EXPECT_TRUE(read_payload<ReadDroppedPathsPayload>(parse(R"({"paths":[]})")).paths.empty());
  EXPECT_EQ(read_payload<SaveTextPayload>(parse(R"(["x.json", "{}"])")).default_name, "x.json");
  EXPECT_EQ(read_payload<OpenNoteWindowPayload>(parse(R"(["n-1"])")).note_id, "n-1");
  EXPECT_EQ(read_payload<LinkAttachmentPayload>(parse(R"(["n","a"])")).attachment_id, "a");
  // The spaces around the name survive, so the reader does no trimming.
  EXPECT_EQ(read_payload<RenameFolderPayload>(parse(R"({"id":"f","name":"  spaced "})")).name,
            "  spaced ");
  // An index far beyond a likely folder count is passed on too; the reader knows nothing of the
  // folders.
  EXPECT_EQ(read_payload<ReorderFolderPayload>(parse(R"(["f", 99])")).index, 99);
  EXPECT_EQ(read_payload<MoveNotePayload>(parse(R"({"noteId":"n","folderId":"f"})")).folder_id,
            "f");

  // In array form the order is note id, expected revision, title, content.
  vx::SaveNoteInput s = read_save_note_payload(parse(R"(["note-7", 3, "Title", {"type": "doc"}])"));
  EXPECT_EQ(s.note_id, "note-7");
  EXPECT_EQ(s.expected_revision, 3);

  // The scope and sort are given and the search is left out, which must read as no value and not
  // as an empty search.
  QueryPayload q = read_payload<QueryPayload>(parse(
      R"({"query":{"scope":{"kind":"folder","folderId":"x"},"sort":{"key":"title","direction":"asc"}}})"));
  EXPECT_FALSE(q.query.search.has_value());

  // Left-out options stay absent and are not replaced by defaults, so the code behind the reader
  // can tell the two apart.
  ImportPayload imp = read_payload<ImportPayload>(parse(
      R"({"library":{"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":{"name":"V","version":"0.1.0"},"folders":[],"notes":[],"attachments":[],"noteAttachments":[]}})"));
  EXPECT_FALSE(imp.options.has_value());
  EXPECT_EQ(imp.library.app.name, "V");
}

TEST(PayloadRejection, FramedWithTheCommandName) {
  Invocation inv;
  inv.command = "vx_get_note";
  inv.args_kind = Invocation::Args::Json;
  // The payload itself is there and is an object, so the failure comes from the field inside it.
  inv.args = parse(R"({"payload":{"id":7}})");
  // The context needs an AppHandle, but reading a payload uses none of its services, so these
  // members do the least that compiles and answers.
  struct NoApp : AppHandle {
    StateRegistry s;
    StateRegistry& states() override { return s; }
    bool emit_all(std::string_view, const std::string&) override { return true; }
    bool emit_to(std::string_view, std::string_view, const std::string&) override { return true; }
    void run_on_main(std::function<void()> t) override { t(); }
    void spawn(std::function<void()> t) override { t(); }
  } app;
  CommandContext ctx(inv, app);
  // The reader knows only that it found the integer 7 where a string belongs; the context adds
  // which argument of which command this was.
  try {
    (void)ctx.payload(read_payload<IdPayload>);
    FAIL() << "payload read";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `payload` for command `vx_get_note`: invalid type: integer `7`, "
                 "expected a string");
  }
}

// The library's text is found in the message exactly as sent; anything the
// quick reader does not take, and every refusal, is left to the tree reader.
TEST(ImportPayloadText, FindsTheLibraryOnlyWhereTheTextReaderCanTakeIt) {
  // The space after the first colon, the fraction and the escape would not all survive parsing and
  // dumping, so an equal text proves that it was taken straight from the message. In a raw string
  // the escape stays six characters long.
  const std::string lib = R"({"schemaVersion":1, "notes":[{"a":[1,2.5,"\u00e9"]}]})";
  struct Case {
    std::string name;
    std::string args;
    std::optional<std::string> library;  // none: no span
    std::optional<std::string> id_policy;
  };
  // Rows without a library are those the quick reader leaves alone: a payload in array form, a
  // number with an exponent, or something missing or of the wrong type. Among repeated keys the
  // last wins, so the empty library before the real one is passed over. A "library" nested in
  // another member, as under "x", must not be mistaken for the payload's own.
  const Case cases[] = {
      {"object form", R"({"payload":{"library":)" + lib + "}}", lib, std::nullopt},
      {"spaces around the value", R"({ "payload" : { "library" :  )" + lib + " } }", lib,
       std::nullopt},
      {"options read", R"({"payload":{"options":{"idPolicy":"remap"},"library":)" + lib + "}}", lib,
       "remap"},
      {"last of repeated keys", R"({"payload":{"library":{},"library":)" + lib + "}}", lib,
       std::nullopt},
      {"escaped key", R"({"payload":{"libr\u0061ry":)" + lib + "}}", lib, std::nullopt},
      {"unknown members skipped",
       R"({"x":[{"library":1}],"payload":{"y":{},"library":)" + lib + "}}", lib, std::nullopt},
      {"array form", R"({"payload":[)" + lib + "]}", std::nullopt, std::nullopt},
      {"missing library", R"({"payload":{"options":{}}})", std::nullopt, std::nullopt},
      {"bad options", R"({"payload":{"library":)" + lib + R"(,"options":"remap"}})", std::nullopt,
       std::nullopt},
      {"exponent the quick reader leaves", R"({"payload":{"library":{"exportedAt":1e3}}})",
       std::nullopt, std::nullopt},
      {"payload not an object", R"({"payload":"x"})", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The arguments are wrapped as the page would send them, because the search runs over the
    // whole message and not over the arguments alone.
    const std::string message =
        R"({"kind":"invoke","command":"vx_import_library","args":)" + c.args + "}";
    // Parsed from the same message, so the tree and the text handed over below describe the same
    // call.
    vx::Json payload = parse(message)["args"]["payload"];
    std::optional<ImportPayloadText> found = locate_import_payload(message, payload);
    // Has to be an ASSERT: the lines below use both optionals without checking them again.
    ASSERT_EQ(found.has_value(), c.library.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->library, *c.library) << c.name;
    // A view into the message itself, not a copy.
    EXPECT_GE(found->library.data(), message.data()) << c.name;
    EXPECT_LT(found->library.data(), message.data() + message.size()) << c.name;
    // Missing options and options without an idPolicy both compare equal to no value.
    EXPECT_EQ(found->options ? found->options->id_policy : std::nullopt, c.id_policy) << c.name;
  }
}

}  // namespace
}  // namespace vexalune::shell
