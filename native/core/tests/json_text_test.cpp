/*
 * The tests hold the direct JSON writers to the text that comes from building a Json tree and
 * dumping it. Expected text comes mostly from dump_compact, while the tested text comes from the
 * append functions or to_json_text, and the two must agree byte for byte. One shared list of
 * awkward strings feeds the string test and then fills the record fields, so escaping is also
 * checked inside whole records. A few literal texts pin forms that comparing the two paths alone
 * could not.
 */
#include "json/json_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "record_trees.h"
#include "vx/records.h"

namespace vx {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The text the JSON tree gives for the same value.
template <class T>
std::string tree_text(const T& v) {
  return dump_compact(to_json(v));
}

template <class T>
std::string direct_text(const T& v) {
  // The buffer starts with one byte so that the writer has to append after existing text. A writer
  // that cleared the buffer would lose its own first byte in the substr below and fail the
  // comparison.
  std::string out = "[";
  append_json_text(out, v);
  return out.substr(1);
}

std::string all_control_characters() {
  std::string s;
  // Appending one char at a time keeps the leading zero byte, and the result is 32 bytes long,
  // 0x00 to 0x1f.
  for (int c = 0; c < 0x20; ++c) s += static_cast<char>(c);
  return s;
}

// Strings that take every path of the writer: escapes, runs longer than a
// word, non-ASCII, and text that is not UTF-8.
const std::vector<std::string>& awkward_strings() {
  // Built once and returned by reference. The record test picks entries 4, 5 and 11 by position,
  // so inserting near the front changes which text those records get. The explicit length 10
  // counts the zero byte in the middle (3 + 1 + 6); without it the string would stop at "nul".
  static const std::vector<std::string> strings = {
      "",
      "plain",
      "\"",
      "\\",
      "say \"hi\" to C:\\path\\",
      all_control_characters(),
      std::string("nul\0inside", 10),
      "\x7f delete and / slash </script>",
      "caf\u00e9 \u4e2d\u6587 \u2028\u2029 \ufeff",
      "\U0001F600\U0001F469\u200D\U0001F4BB \U0010FFFF",
      "long ascii run long ascii run long ascii run\tthen tab",
      "bad\xff",
      "\x80 lone continuation",
      "cut \xc3",
      "cut four \xf0\x9f\x98",
      "overlong \xc0\xaf and \xe0\x80\x80",
      "surrogate \xed\xa0\x80 and past max \xf4\x90\x80\x80",
      "\u00e9 then bad \xfe then \"quote\" and \n",
      "\xc3(",
      "\xe2\x82 \xe2\x82\xac",
  };
  return strings;
}

TEST(JsonTextTest, StringsEscapeAsTheLibraryDumps) {
  std::vector<std::string> cases = awkward_strings();
  // Each special byte at every offset around the eight-byte steps.
  for (std::string special : {"\"", "\\", "\x01", "\x1f", "\x7f", "\u00e9", "\xff", "\n"}) {
    for (std::size_t at = 0; at <= 17; ++at) {
      std::string s(17, 'a');
      s.insert(at, special);
      cases.push_back(s);
    }
  }
  for (const std::string& s : cases) {
    // The existing text must survive, since the writer's contract is to append.
    std::string out = "prefix";
    append_json_string(out, s);
    EXPECT_EQ(out, "prefix" + dump_compact(Json(s))) << testing::PrintToString(s);
  }

  // The library's forms, spelled out.
  const std::pair<std::string, std::string> exact[] = {
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\b\t\n\f\r\x0b", R"("\b\t\n\f\r\u000b")"},
      {"a/b\x7f", "\"a/b\x7f\""},
      {"\u00e9\U0001F600", "\"\u00e9\U0001F600\""},
      {"x\xffy", "\"x\xEF\xBF\xBDy\""},
  };
  // These compare with literals instead of dump_compact, so a change that hit both paths alike
  // would still show. For example, the single bad byte in "x\xffy" becomes the three bytes EF BF
  // BD, while 0x7f passes through unescaped.
  for (const auto& [in, text] : exact) {
    std::string out;
    append_json_string(out, in);
    EXPECT_EQ(out, text) << testing::PrintToString(in);
  }
}

TEST(JsonTextTest, ParsedValuesMatchTheLibraryDump) {
  const char* texts[] = {
      R"({"type":"doc","content":[{"type":"paragraph","attrs":{"z":1,"a":null,"M":true}}]})",
      R"({"b":{"d":[],"c":{}},"a":[1,-1,0,false,"s\n\"\\/"],"":"empty key"})",
      R"([1.5,-0.0,0.1,1e300,2.5e-8,100.0,123456789012345678901234])",
      R"([9223372036854775807,-9223372036854775808,18446744073709551615])",
      R"({"\u00e9":1,"e":2,"\u0001":3,"E":4})",
      R"("just a string")",
      "null",
  };
  for (const char* text : texts) {
    Json v = Json::parse(text);
    std::string out;
    append_json_value(out, v);
    EXPECT_EQ(out, dump_compact(v)) << text;
  }
  // Built in code because the bad bytes must reach the writer as they are, both in a key and in a
  // nested value.
  Json bad = {{"k\xff", Json::array({"v\xc3", 1})}};
  std::string out;
  append_json_value(out, bad);
  EXPECT_EQ(out, dump_compact(bad));
}

TEST(JsonTextTest, RecordsWriteWhatTheTreeWrites) {
  const std::vector<std::string>& strings = awkward_strings();
  const int64_t numbers[] = {0, -1, 1, kMin, kMax};
  Json document = Json::parse(
      R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2,"id":null},)"
      R"("content":[{"type":"text","text":"\"Q\" \u0007 \u00e9","marks":[{"type":"bold"}]}]}]})");

  std::vector<Folder> folders;
  std::vector<Note> notes;
  std::vector<NoteSummary> summaries;
  std::vector<Attachment> attachments;
  std::vector<NoteAttachmentLink> links;
  LibraryCounts counts{kMax, kMin, 0, -5, {}};
  ImportReport report{kMin, 0, kMax, {}, {}};
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const std::string& s = strings[i];
    // The shift by 7 pairs each string with a different one, wrapping at the end of the list. The
    // numbers cycle separately: i = 1 gives n = -1 and m = kMin.
    const std::string& t = strings[(i + 7) % strings.size()];
    int64_t n = numbers[i % std::size(numbers)];
    int64_t m = numbers[(i + 2) % std::size(numbers)];
    bool set = i % 2 == 0;
    std::optional<std::string> opt_text = set ? std::optional<std::string>(t) : std::nullopt;
    std::optional<int64_t> opt_number = set ? std::optional<int64_t>(m) : std::nullopt;

    folders.push_back({s, opt_text, t, n, m, n, set ? std::nullopt : std::optional(s)});
    Note note;
    note.id = s;
    note.folder_id = t;
    note.title = s + t;
    // Content rotates through an object tree, a bare string and null, so i = 0, 1 and 2 take one
    // each.
    note.content = i % 3 == 0 ? document : i % 3 == 1 ? Json(s) : Json();
    note.content_version = n;
    note.plain_text = t;
    note.created_at = m;
    note.updated_at = n;
    note.revision = m;
    note.archived_at = opt_number;
    note.trashed_at = set ? std::nullopt : std::optional(n);
    notes.push_back(note);
    summaries.push_back({s, t, t, s, n, m, n, opt_number, set ? std::nullopt : std::optional(m)});
    // One of the two optional fields is set and the other empty, swapping with each i. An absent
    // one is left out of the text, so the commas around both have to come out right.
    attachments.push_back({s, t, s, n, m, opt_text, set ? std::nullopt : std::optional(s)});
    links.push_back({s, t});
    counts.by_folder[s] = n;
    report.warnings.push_back(s);
    report.id_map[s] = t;
  }

  for (const Folder& v : folders) EXPECT_EQ(direct_text(v), tree_text(v));
  for (const Note& v : notes) EXPECT_EQ(direct_text(v), tree_text(v));
  for (const NoteSummary& v : summaries) EXPECT_EQ(direct_text(v), tree_text(v));
  for (const Attachment& v : attachments) EXPECT_EQ(direct_text(v), tree_text(v));
  EXPECT_EQ(to_json_text(folders), tree_text(folders));
  EXPECT_EQ(to_json_text(notes), tree_text(notes));
  EXPECT_EQ(to_json_text(summaries), tree_text(summaries));
  EXPECT_EQ(to_json_text(attachments), tree_text(attachments));
  EXPECT_EQ(to_json_text(links), tree_text(links));
  // An empty list has no first element to open it, yet must still give both brackets.
  EXPECT_EQ(to_json_text(std::vector<NoteSummary>{}), "[]");
  EXPECT_EQ(direct_text(counts), tree_text(counts));
  EXPECT_EQ(direct_text(report), tree_text(report));
  EXPECT_EQ(to_json_text(ImportReport{}), tree_text(ImportReport{}));

  LibrarySnapshot snapshot{folders, notes, attachments, links};
  EXPECT_EQ(to_json_text(snapshot), tree_text(snapshot));
  EXPECT_EQ(to_json_text(SaveReceipt{strings[5], kMin, kMax}),
            tree_text(SaveReceipt{strings[5], kMin, kMax}));

  PortableLibrary library{kMax, kMin, 0, {strings[4], strings[11]}, folders, notes, {}, links};
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // Odd entries carry a checksum and even ones do not, so both shapes of the record appear in
    // the library's list.
    std::optional<std::string> checksum =
        i % 2 ? std::optional<std::string>(strings[i]) : std::nullopt;
    library.attachments.push_back({strings[i], "n", "m", kMax, kMin, checksum, "QUJD"});
  }
  for (const PortableAttachment& v : library.attachments) EXPECT_EQ(direct_text(v), tree_text(v));
  EXPECT_EQ(direct_text(library), tree_text(library));
  EXPECT_EQ(to_json_text(library), tree_text(library));
}

}  // namespace
}  // namespace vx
