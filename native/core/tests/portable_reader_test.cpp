/*
 * Checks that a portable library read straight from text matches the same text parsed into a tree
 * first. The case table sends each text through three readers: the tree path as the reference, the
 * straight one, and the deferred one, which can leave note contents to be parsed afterwards.
 * Accepted texts must give equal libraries, and refused ones the same error wording. String
 * helpers assemble the texts from small valid records. A last test compares fields with literal
 * values, since readers that agree could still share a mistake.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vx/records.h"

namespace vx {
namespace {

// The ordinary way: the whole document parsed, then read as a record.
ReadResult<PortableLibrary> read_through_tree(std::string_view text) {
  // A syntax error ends here with the parser's message, while faults in the record's shape come
  // from read_portable_library. The direct readers must reproduce both kinds.
  JsonParse parsed = parse_json(text);
  if (auto* e = std::get_if<JsonParseError>(&parsed)) {
    return ReadResult<PortableLibrary>::failure(e->message);
  }
  return read_portable_library(std::get<Json>(parsed));
}

// A deferred library with every note's content built.
PortableLibrary with_contents(DeferredPortableLibrary deferred) {
  // With nothing deferred the library is taken as it stands, and the caller's comparison decides
  // whether it is complete.
  if (deferred.contents.empty()) return std::move(deferred.library);
  // Contents pair with notes by index, so there must be one for each note.
  EXPECT_EQ(deferred.contents.size(), deferred.library.notes.size());
  for (std::size_t i = 0; i < deferred.contents.size(); ++i) {
    // A note's content stays null until its text is parsed and moved in. A failed parse is
    // recorded and leaves the null, and the loop goes on to the next note.
    EXPECT_TRUE(deferred.library.notes[i].content.is_null());
    Result<Json> content = parse_deferred_content(deferred.contents[i]);
    EXPECT_TRUE(content.ok());
    if (content.ok()) deferred.library.notes[i].content = std::move(content).value();
  }
  // A member of a parameter is not moved implicitly on return, hence the explicit move.
  return std::move(deferred.library);
}

// nested(2, "0") is [[0]]; a scalar inside adds no level.
std::string nested(int levels, const std::string& inner) {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

const std::string kFolder =
    R"({"id":"f1","parentId":null,"name":"Work","siblingOrder":2,"createdAt":10,)"
    R"("updatedAt":11,"protectedRole":"inbox"})";
// Raw strings keep their backslashes, so the title reaches the reader with JSON escapes to decode,
// while the body text holds its special characters as plain UTF-8. A negative time, a zero time
// and a null one must each come through unchanged.
const std::string kNote =
    R"({"id":"n1","folderId":"f1","title":"Caf\u00e9 \"plan\"\n","content":{"type":"doc",)"
    R"("content":[{"type":"image","attrs":{"attachmentId":"a1","alt":null}},)"
    R"({"type":"paragraph","content":[{"type":"text","text":"naïve ✓"}]}]},)"
    R"("contentVersion":1,"plainText":"naïve ✓","createdAt":-5,"updatedAt":0,"revision":7,)"
    R"("archivedAt":20,"trashedAt":null})";
const std::string kAttachment =
    R"({"id":"a1","originalName":"a.png","mediaType":"image/png","byteLength":3,)"
    R"("createdAt":1,"checksum":"abc","dataBase64":"AAEC"})";
const std::string kLink = R"({"noteId":"n1","attachmentId":"a1"})";

// A library text with the given lists, the header as an export writes it.
std::string library(const std::string& folders, const std::string& notes,
                    const std::string& attachments = "[]", const std::string& links = "[]",
                    const std::string& extra = "") {
  // The extra text lands between exportedAt and app, so it must be whole key-value pairs ending in
  // a comma. An app key given there comes before the usual one and is overridden by it.
  return R"({"schemaVersion":1,"contentVersion":1,"exportedAt":99,)" + extra +
         R"("app":{"name":"Vexalune","version":"0.1.0"},"folders":)" + folders + R"(,"notes":)" +
         notes + R"(,"attachments":)" + attachments + R"(,"noteAttachments":)" + links + "}";
}

// note_with("revision", "1.5") turns "revision":7 into "revision":1.5. The value may carry further
// keys after a comma, which is how cases add a second revision, or a second content behind the
// first.
std::string note_with(const std::string& key, const std::string& value) {
  std::string note = kNote;
  std::string at = "\"" + key + "\":";
  std::size_t start = note.find(at);
  EXPECT_NE(start, std::string::npos) << key;
  // Every replaced value in these cases is a scalar ending at a comma or brace.
  std::size_t end = note.find_first_of(",}", start + at.size());
  return note.replace(start + at.size(), end - start - at.size(), value);
}

// Text read straight gives the tree's value, or its very failure text.
TEST(PortableReaderTest, AgreesWithTheTreeOnEveryInput) {
  struct Case {
    std::string name;
    std::string text;
    // The outcome is stated for each case, so readers that agree on the wrong verdict fail as
    // well.
    bool ok;
  };
  const std::string full =
      library("[" + kFolder + "]", "[" + kNote + "]", "[" + kAttachment + "]", "[" + kLink + "]");
  // For the depth cases, the library object, the notes list and the note make three levels, so 125
  // more reach 128 and are read, while 126 make 129 and are refused. Records may also be arrays
  // with fields by position: the library then needs eight elements, and seven are too few. Of
  // duplicate keys the last decides, so a bad earlier value is forgiven. With two faulty lists,
  // folders is reported although notes stands first in the text, so a reader cannot simply report
  // the first fault it meets.
  std::vector<Case> cases = {
      {"a full library", full, true},
      {"empty lists", library("[]", "[]"), true},
      {"white space everywhere",
       " \n{ \"schemaVersion\" : 1 ,\t\"contentVersion\":1,\"exportedAt\":99,\"app\":{ \"name\" : "
       "\"V\" , \"version\":\"1\" },\"folders\" : [ ] ,\"notes\":[ ],\"attachments\":[],"
       "\"noteAttachments\":[ ] } \r\n",
       true},
      {"optional keys left out",
       library(R"([{"id":"f","name":"n","siblingOrder":0,"createdAt":1,"updatedAt":1}])",
               "[" + note_with("archivedAt", "null") + "]",
               R"([{"id":"a","originalName":"","mediaType":"","byteLength":0,"createdAt":0,)"
               R"("dataBase64":""}])"),
       true},
      {"unknown keys of every kind skipped",
       library("[" + kFolder + "]", "[" + kNote + "]", "[]", "[]",
               R"("x":{"a":[1,2.5,true,false,null,"s\u0041"]},"y":-0,)"),
       true},
      {"an unknown key with an exponent", library("[]", "[]", "[]", "[]", R"("x":1e5,)"), true},
      {"the last of duplicate keys wins",
       R"({"schemaVersion":2,"schemaVersion":1,"contentVersion":1,"exportedAt":1,)"
       R"("app":{"name":"a","version":"b"},"folders":[)" +
           kFolder + R"(],"folders":[],"notes":[],"attachments":[],"noteAttachments":[]})",
       true},
      {"an early bad duplicate overridden",
       library("[]", "[" + note_with("revision", "\"x\",\"revision\":3") + "]"), true},
      {"array forms of records",
       R"([1,1,99,["V","1"],[["f","p","n",1,2,3,null]],[],[["a","o","m",1,2,null,""]],[]])", true},
      {"surrogate pairs and escaped keys",
       library("[]", "[" + note_with("title", R"("\ud83d\ude00")") + "]", "[]", "[]",
               R"("\u0061pp":{"name":"x","version":"y"},)"),
       true},
      {"large and negative numbers",
       library("[]", "[" + note_with("createdAt", "-9223372036854775808") + "]"), true},
      {"the largest i64", library("[]", "[" + note_with("updatedAt", "9223372036854775807") + "]"),
       true},
      {"content at the deepest nesting allowed",
       library("[]", "[" + note_with("revision", "1,\"content\":" + nested(125, "0")) + "]"), true},
      {"fractions and long numbers in content",
       library(
           "[]",
           "[" + note_with("revision", "1,\"content\":[1.5,-0.25,12345678901234567890,1e2]") + "]"),
       true},
      {"a byte order mark", "\xEF\xBB\xBF" + library("[]", "[]"), true},

      {"empty text", "", false},
      {"not a record", "5", false},
      {"a string", R"("library")", false},
      {"null", "null", false},
      {"cut short", full.substr(0, full.size() / 2), false},
      {"trailing text", full + "x", false},
      {"a trailing comma", library("[" + kFolder + ",]", "[]"), false},
      {"an empty object", "{}", false},
      {"a missing list",
       R"({"schemaVersion":1,"contentVersion":1,"exportedAt":1,"app":{"name":)"
       R"("a","version":"b"},"folders":[],"attachments":[],"noteAttachments":[]})",
       false},
      {"two faults: the first in key order is reported",
       R"({"schemaVersion":1,"notes":5,"folders":7,"contentVersion":1,"exportedAt":1,"app":{)"
       R"("name":"a","version":"b"},"attachments":[],"noteAttachments":[]})",
       false},
      {"a fraction in an integer", library("[]", "[" + note_with("revision", "1.5") + "]"), false},
      {"an exponent in an integer", library("[]", "[" + note_with("revision", "1e3") + "]"), false},
      {"an integer above i64",
       library("[]", "[" + note_with("createdAt", "9223372036854775808") + "]"), false},
      {"a huge integer", library("[]", "[" + note_with("createdAt", std::string(400, '9')) + "]"),
       false},
      {"null for a required text", library("[]", "[" + note_with("title", "null") + "]"), false},
      {"a number for a text", library("[]", "[" + note_with("folderId", "5") + "]"), false},
      {"a text for an optional time", library("[]", "[" + note_with("trashedAt", "\"soon\"") + "]"),
       false},
      {"a late bad duplicate",
       library("[]", "[" + note_with("revision", "3,\"revision\":\"x\"") + "]"), false},
      {"an attachment without its data",
       library("[]", "[]",
               R"([{"id":"a","originalName":"o","mediaType":"m","byteLength":1,)"
               R"("createdAt":1}])"),
       false},
      {"a link without its note", library("[]", "[]", "[]", R"([{"attachmentId":"a"}])"), false},
      {"a record that is a number", library("[5]", "[]"), false},
      {"a list that is an object", library("{}", "[]"), false},
      {"content one level too deep",
       library("[]", "[" + note_with("revision", "1,\"content\":" + nested(126, "0")) + "]"),
       false},
      {"deep nesting in a skipped key",
       library("[]", "[]", "[]", "[]", "\"x\":" + nested(200, "") + ","), false},
      {"invalid UTF-8 in a text", library("[]", "[" + note_with("title", "\"caf\xC3\"") + "]"),
       false},
      {"a lone surrogate escape", library("[]", "[" + note_with("title", R"("\ud800")") + "]"),
       false},
      {"a control character in a text", library("[]", "[" + note_with("title", "\"a\tb\"") + "]"),
       false},
      {"a too-short array form", R"([1,1,99,["V","1"],[],[],[]])", false},
      {"a bad array-form element", R"([1,1,99,["V","1"],[["f"]],[],[],[]])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult<PortableLibrary> tree = read_through_tree(c.text);
    ReadResult<PortableLibrary> straight = read_portable_library_text(c.text);
    ReadResult<DeferredPortableLibrary> deferred = read_portable_library_deferred(c.text);
    // The verdicts are settled before value() or error() is compared below. A mismatch ends the
    // whole test, so later cases do not run.
    ASSERT_EQ(tree.ok(), c.ok) << tree.error();
    ASSERT_EQ(straight.ok(), c.ok) << straight.error();
    ASSERT_EQ(deferred.ok(), c.ok) << deferred.error();
    if (c.ok) {
      EXPECT_EQ(straight.value(), tree.value());
      // The deferred contents are built first, so that whole libraries can be compared.
      EXPECT_EQ(with_contents(std::move(deferred).value()), tree.value());
    } else {
      // Without this, empty messages from the readers would pass as equal.
      EXPECT_FALSE(straight.error().empty());
      EXPECT_EQ(straight.error(), tree.error());
      // Faults inside a note's content must show in the deferred read itself, as with content one
      // level too deep, and not later when that content is built.
      EXPECT_EQ(deferred.error(), tree.error());
    }
  }
}

// The values the straight reader fills in itself, checked field by field.
TEST(PortableReaderTest, ReadsEveryField) {
  ReadResult<PortableLibrary> read = read_portable_library_text(
      library("[" + kFolder + "]", "[" + kNote + "]", "[" + kAttachment + "]", "[" + kLink + "]"));
  ASSERT_TRUE(read.ok()) << read.error();
  const PortableLibrary& lib = read.value();
  EXPECT_EQ(lib.exported_at, 99);
  EXPECT_EQ(lib.app, (AppInfo{"Vexalune", "0.1.0"}));
  // The null parentId becomes an absent value, not an empty string.
  EXPECT_EQ(lib.folders, (std::vector<Folder>{{"f1", std::nullopt, "Work", 2, 10, 11, "inbox"}}));
  // Must hold before the first note is taken by index.
  ASSERT_EQ(lib.notes.size(), 1u);
  const Note& n = lib.notes[0];
  // The fixture's escapes arrive decoded, as an accented letter, two quotes and a line feed.
  EXPECT_EQ(n.title, "Café \"plan\"\n");
  EXPECT_EQ(n.content["content"][0]["attrs"]["attachmentId"], "a1");
  EXPECT_EQ(n.content["content"][1]["content"][0]["text"], "naïve ✓");
  EXPECT_EQ(n.plain_text, "naïve ✓");
  EXPECT_EQ(n.created_at, -5);
  EXPECT_EQ(n.updated_at, 0);
  EXPECT_EQ(n.revision, 7);
  // One optional time is set and the other null, so both forms are covered.
  EXPECT_EQ(n.archived_at, 20);
  EXPECT_EQ(n.trashed_at, std::nullopt);
  EXPECT_EQ(lib.attachments,
            (std::vector<PortableAttachment>{{"a1", "a.png", "image/png", 3, 1, "abc", "AAEC"}}));
  EXPECT_EQ(lib.note_attachments, (std::vector<NoteAttachmentLink>{{"n1", "a1"}}));
}

}  // namespace
}  // namespace vx
