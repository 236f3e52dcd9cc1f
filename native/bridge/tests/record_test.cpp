// Records in the mirror and on the server: conversions, dates, names, and
// the copy of downloaded assets.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "cloud/couch_client.h"
#include "cloud/http_client.h"
#include "cloud/record_doc.h"
#include "durable_file.h"
#include "iso_date.h"
#include "mirror.h"
#include "mirror_reference.h"
#include "stored_record.h"
#include "test_support.h"

namespace vx::bridge {
namespace {

using cloud::CloudRecord;
using vx::testing::TempDir;

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string
// and no error, so a comparison with expected text that is not empty still fails for a missing
// file.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the bytes can be read back as
// soon as this returns. An existing file is replaced, not extended.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(CloudRecordTest, FetchedRecordBecomesStoredRecord) {
  // A type the mirror does not keep gives no stored record, even with a valid id and revision.
  CloudRecord tag{{"Tag", "t1"}, {{"id", "t1"}}, std::nullopt, "1-a"};
  EXPECT_FALSE(stored_from_cloud(tag));

  // One field of each JSON kind and no id field, so that each rule of the conversion shows in one
  // record.
  CloudRecord note{{"Note", "n1"},
                   {{"title", "T"},
                    {"pinned", true},
                    {"count", 3},
                    {"ratio", 0.5},
                    {"tags", Json::array({1})},
                    {"meta", {{"a", 1}}},
                    {"updatedAt", 1700000000000}},
                   std::nullopt,
                   "2-b"};
  auto stored = stored_from_cloud(note);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->key(), "Note/n1");
  EXPECT_EQ(stored->fields["id"], "n1");  // the name when the record has no id
  // A boolean is stored as the number 1, while whole numbers and fractions pass through unchanged.
  EXPECT_EQ(stored->fields["pinned"], 1);
  EXPECT_EQ(stored->fields["count"], 3);
  EXPECT_EQ(stored->fields["ratio"], 0.5);
  // Fields holding an array or an object are dropped one by one; the rest of the record is still
  // taken.
  EXPECT_FALSE(stored->fields.contains("tags"));
  EXPECT_FALSE(stored->fields.contains("meta"));
  // Milliseconds become seconds, then the offset is taken off: 1700000000000 gives 1700000000 -
  // 978307200 = 721692800.
  EXPECT_DOUBLE_EQ(stored->updated_at, 1700000000.0 - 978307200.0);
  // The server's revision is kept as the plain bytes of its text, the form from which
  // cloud_from_stored reads it back.
  EXPECT_EQ(std::string(stored->system_fields->begin(), stored->system_fields->end()), "2-b");

  // The record's own id field wins over its name when the two differ; the name only fills a gap.
  CloudRecord other_id{{"Folder", "f1"}, {{"id", "different"}}, std::nullopt, "1-c"};
  EXPECT_EQ(stored_from_cloud(other_id)->fields["id"], "different");
}

TEST(CloudRecordTest, RecordOwnAssetPathIsNeverAFilePath) {
  // Anyone who can write the database could name any local file here.
  CloudRecord crafted{
      {"Attachment", "a1"}, {{"id", "a1"}, {"assetPath", "/etc/passwd"}}, std::nullopt, "1-a"};
  auto stored = stored_from_cloud(crafted);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->fields.contains("assetPath"));

  // Only asset_file, set here as a download would set it, may supply the path. The record's own
  // assetPath is still in the fields and is overridden.
  crafted.asset_file = "/tmp/downloaded";
  EXPECT_EQ(stored_from_cloud(crafted)->fields["assetPath"], "/tmp/downloaded");
}

// The way back to the server: date fields are brought to one form, values the server form does not
// carry are dropped, and the asset path and system fields become members of their own.
TEST(CloudRecordTest, StoredRecordBecomesCloudRecord) {
  StoredRecord record;
  record.record_type = "Note";
  record.record_name = "n1";
  record.fields = {{"id", "n1"},
                   {"archivedAt", "2024-05-23T13:25:27Z"},
                   {"trashedAt", "not a date"},
                   {"due", "2024-05-23T15:25:27.5+02:00"},
                   {"title", "2024-05-23T13:25:27Z"},
                   {"gone", nullptr},
                   {"flag", false},
                   {"list", Json::array()},
                   {"assetPath", "/x"}};
  CloudRecord out = cloud_from_stored(record);
  // Dates go out in UTC with three digits of milliseconds. For due, 15:25:27.5 at +02:00 is two
  // hours earlier in UTC, 13:25:27.500Z.
  EXPECT_EQ(out.fields["archivedAt"], "2024-05-23T13:25:27.000Z");
  EXPECT_EQ(out.fields["due"], "2024-05-23T13:25:27.500Z");
  // Text in a date field that does not parse is sent as it stands, so the user's value is not
  // lost.
  EXPECT_EQ(out.fields["trashedAt"], "not a date");
  // The same text as archivedAt, yet unchanged: the field's name decides whether it is a date, not
  // what its text looks like.
  EXPECT_EQ(out.fields["title"], "2024-05-23T13:25:27Z");
  // A null field is left out altogether, while false below is a value and goes out as 0.
  EXPECT_FALSE(out.fields.contains("gone"));
  EXPECT_EQ(out.fields["flag"], 0);
  EXPECT_FALSE(out.fields.contains("list"));
  EXPECT_FALSE(out.fields.contains("assetPath"));
  EXPECT_FALSE(out.asset_file);  // only an Attachment sends an asset
  // Without system fields there is no revision to send.
  EXPECT_FALSE(out.rev);

  record.record_type = "Attachment";
  // An empty path counts as no asset, also for an Attachment.
  record.fields["assetPath"] = "";
  EXPECT_FALSE(cloud_from_stored(record).asset_file);
  record.fields["assetPath"] = "/some/file";
  EXPECT_EQ(cloud_from_stored(record).asset_file->string(), "/some/file");

  // System fields that cannot be read make a new record of the same name.
  record.system_fields = std::vector<uint8_t>{0xff, 0x00};
  EXPECT_FALSE(cloud_from_stored(record).rev);
  record.system_fields = std::vector<uint8_t>{'3', '-', 'a', 'b'};
  EXPECT_EQ(*cloud_from_stored(record).rev, "3-ab");
}

// The argument is a pointer so that a row without the field can pass null. Only a number counts: a
// boolean or a string of digits gives no date instead of being converted.
TEST(CloudRecordTest, RowUpdatedAt) {
  Json millis = 1000;
  EXPECT_DOUBLE_EQ(*row_updated_at(&millis), 1.0 - 978307200.0);
  Json yes = true, digits = "1000";
  EXPECT_FALSE(row_updated_at(&yes));
  EXPECT_FALSE(row_updated_at(&digits));
  EXPECT_FALSE(row_updated_at(nullptr));
}

TEST(CloudRecordTest, IsoDates) {
  EXPECT_EQ(format_iso_date_time(1716470727123), "2024-05-23T13:25:27.123Z");
  EXPECT_EQ(*parse_iso_date_time("2024-05-23T13:25:27.123Z"), 1716470727123);
  // The offset is subtracted: 14:25:27 at +01:00 is 13:25:27 UTC, the time above without its 123
  // milliseconds.
  EXPECT_EQ(*parse_iso_date_time("2024-05-23T14:25:27+01:00"), 1716470727000);
  for (const char* bad :
       {"2024-05-23", "2024-13-01T00:00:00Z", "2024-02-30T00:00:00Z", "2024-05-23T13:25:27",
        "2024-05-23T13:25:27.Z", "2024-05-23T13:25:27Zx"}) {
    // In order: no time, month 13, 30 February (2024 has a 29th but no 30th), no zone, a point
    // without digits after it, and text after the zone.
    EXPECT_FALSE(parse_iso_date_time(bad)) << bad;
  }
}

TEST(CloudRecordTest, MaterializeCopiesAssetIntoPlace) {
  TempDir dir;
  write_file(dir.path() / "download", "new bytes");
  std::filesystem::create_directories(dir.path() / "ck-assets");
  // An older file under the same name shows that the copy replaces it.
  write_file(dir.path() / "ck-assets" / "a1", "old bytes");

  StoredRecord record;
  record.record_type = "Attachment";
  record.record_name = "a1";
  record.fields = {{"id", "a1"}, {"assetPath", (dir.path() / "download").string()}};
  // The result holds an error when something went wrong, so false means success here and in the
  // calls below.
  ASSERT_FALSE(materialize_attachment_asset(record, dir.path()));
  std::filesystem::path placed = dir.path() / "ck-assets" / "a1";
  // The record now names the copy, so it no longer depends on the downloaded file.
  EXPECT_EQ(record.fields["assetPath"], placed.string());
  EXPECT_EQ(read_file(placed), "new bytes");
  // Already in place: left as it is.
  ASSERT_FALSE(materialize_attachment_asset(record, dir.path()));
  EXPECT_EQ(record.fields["assetPath"], placed.string());

  // The record's name becomes the file name in ck-assets, so a name that is not one plain path
  // component is refused. The source exists in each case, so only the name can cause the error,
  // and the record keeps its old path.
  for (const char* name : {"a/b", ".", "..", ""}) {
    StoredRecord bad = record;
    bad.record_name = name;
    bad.fields["assetPath"] = (dir.path() / "download").string();
    EXPECT_TRUE(materialize_attachment_asset(bad, dir.path())) << name;
    EXPECT_EQ(bad.fields["assetPath"], (dir.path() / "download").string());
  }
  // A missing source fails and leaves no temporary file.
  StoredRecord missing = record;
  missing.fields["assetPath"] = (dir.path() / "nothing").string();
  EXPECT_TRUE(materialize_attachment_asset(missing, dir.path()));
  int files = 0;
  // The scan comes after the refused names and the missing source, so it would show a file left by
  // either. Only a1 may be there.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "ck-assets")) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "a1");
  }
  EXPECT_EQ(files, 1);
}

// A file written in pieces holds exactly their bytes, pieces past the write
// buffer included; a producer that fails leaves the old file and nothing else.
TEST(CloudRecordTest, FileWrittenInPieces) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "out.json";
  // 3 MiB in one piece, sent between small ones, so it arrives when earlier pieces may still wait
  // in the buffer. Their order in the file must hold all the same.
  const std::string big(3u << 20, 'b');
  std::string expected;
  ASSERT_EQ(write_file_durably_in_pieces(file,
                                         [&](const PieceSink& out) {
                                           for (int i = 0; i < 5000; ++i) {
                                             std::string piece = std::to_string(i) + ",";
                                             out(piece);
                                             expected += piece;
                                             if (i == 2500) {
                                               out(big);
                                               expected += big;
                                             }
                                           }
                                         }),
            std::nullopt);
  EXPECT_EQ(read_file(file), expected);

  // The producer throws after it has handed over more than 3 MiB, so the failure comes in the
  // middle of the writing. The exception does not leave the function: its text is returned as the
  // error.
  std::optional<std::string> error = write_file_durably_in_pieces(file, [&](const PieceSink& out) {
    out(big);
    out("more");
    throw std::runtime_error("the text could not be made");
  });
  EXPECT_EQ(error, "the text could not be made");
  EXPECT_EQ(read_file(file), expected);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "out.json");
  }
  EXPECT_EQ(files, 1);
}

TEST(CloudRecordTest, MirrorFileRoundTrip) {
  Mirror mirror;
  StoredRecord record;
  record.record_type = "Folder";
  record.record_name = "inbox";
  record.fields = {{"id", "inbox"}, {"name", "Inbox"}};
  record.system_fields = std::vector<uint8_t>{'1', '-', 'a'};
  record.updated_at = 12.5;
  mirror.records[record.key()] = record;
  mirror.deleted["Note/x"] = 4;
  mirror.token = 7;
  mirror.state = "{\"s\":1}";
  mirror.database_token = std::vector<uint8_t>{1, 2, 3};
  auto back = decode_mirror(encode_mirror(mirror));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->token, 7);
  EXPECT_EQ(back->deleted.at("Note/x"), 4);
  EXPECT_EQ(*back->state, "{\"s\":1}");
  EXPECT_EQ(*back->database_token, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(back->records.at("Folder/inbox").fields["name"], "Inbox");
  EXPECT_EQ(*back->records.at("Folder/inbox").system_fields, (std::vector<uint8_t>{'1', '-', 'a'}));
  EXPECT_DOUBLE_EQ(back->records.at("Folder/inbox").updated_at, 12.5);

  for (const char* bad :
       {R"({"records":{},"token":1})", R"({"deleted":{},"token":1})",
        R"({"records":{},"deleted":{}})", R"({"records":{},"deleted":{},"token":"1"})",
        R"({"records":{"k":{"recordType":"Note"}},"deleted":{},"token":1})",
        R"({"records":{},"deleted":{},"token":1,"zoneToken":"***"})", "[]", "{"}) {
    // In order: no deleted, no records, no token, a token that is a string, a record without its
    // other members, a zoneToken that is not base64, an array at the top, and text cut short. One
    // bad part refuses the whole file.
    EXPECT_FALSE(decode_mirror(bad)) << bad;
  }
  // State and database token may be missing, and an unknown member is ignored.
  auto minimal = decode_mirror(R"({"records":{},"deleted":{},"token":3,"extra":true})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->token, 3);
  EXPECT_FALSE(minimal->state);
}

// Builds a record in one expression. System fields are given as text and stored as bytes; nullopt
// leaves them unset, which is different from empty.
StoredRecord entry(std::string type, std::string name, Json fields,
                   std::optional<std::string> system, double updated) {
  StoredRecord r;
  r.record_type = std::move(type);
  r.record_name = std::move(name);
  r.fields = std::move(fields);
  if (system) r.system_fields = std::vector<uint8_t>(system->begin(), system->end());
  r.updated_at = updated;
  return r;
}

// Written piece by piece from the records' kept texts, the file is the text
// one JSON value of the whole mirror gives, for every kind of entry, also
// after a record's system fields or date changed in place.
TEST(CloudRecordTest, MirrorTextIsTheOneValueText) {
  Mirror kinds;
  kinds.records["Folder/inbox"] =
      entry("Folder", "inbox", {{"id", "inbox"}, {"name", "Inbox"}}, "1-f", 12.5);
  kinds.records["Note/n1"] = entry(
      "Note", "n1",
      {{"id", "n1"},
       {"title", "\"quoted\" back\\slash\nline\ttab \x01 caf\xc3\xa9 \xe2\x9c\x93 \xff bad"},
       {"doc", {{"type", "doc"}, {"content", Json::array({1, -2, 0.1, 1e300, true, nullptr})}}},
       {"updatedAt", 1800000000000}},
      std::nullopt, -3.25);
  kinds.records["Attachment/a1"] = entry(
      "Attachment", "a1", {{"id", "a1"}, {"assetPath", "/data/cloudkit/ck-assets/a1"}, {"size", 9}},
      "3-\x7f", 1e9);
  Mirror odd;
  // Keys that JSON escapes, and a key that is not the record's own.
  odd.records["Note/\"q\\\n\xc3\xa9"] = entry("Note", "\"q\\\n\xc3\xa9", {{"id", "x"}}, "1-a", 0);
  // The record's own key would be Folder/mismatch. The text must use the key of the map, as the
  // reference does.
  odd.records["Note/other"] = entry("Folder", "mismatch", {{"id", "mismatch"}}, std::nullopt, 1);
  // Deleted keys need escaping too, and need not have the form type/name. The largest 64-bit token
  // must come out digit for digit.
  odd.deleted = {{"Note/gone", 4}, {"no-slash", -1}, {"Note/\x02\"", INT64_MAX}};
  odd.token = INT64_MAX;
  odd.state = R"({"pending":[{"name":"a\"b"}],"since":"12-g1"})";
  // Bytes that are not valid text, with a zero and a quote among them; they can stand in JSON only
  // because they are written as base64.
  odd.database_token = std::vector<uint8_t>{0, 1, 0xfe, 0xff, '"'};
  Mirror tombstones_only;
  tombstones_only.deleted = {{"Folder/f", 1}, {"Note/n", 2}};
  tombstones_only.token = -5;

  // Each mirror is taken by value, because the end of the loop body changes its records.
  for (auto [what, mirror] :
       std::vector<std::pair<const char*, Mirror>>{{"empty", Mirror{}},
                                                   {"record kinds", kinds},
                                                   {"odd keys", odd},
                                                   {"tombstones only", tombstones_only}}) {
    SCOPED_TRACE(what);
    const std::string expected = testing::mirror_text_as_one_value(mirror);
    EXPECT_EQ(encode_mirror(mirror), expected);
    // The second write takes the kept texts as they are.
    std::vector<const void*> kept;
    // Addresses are compared, not texts: a text built again would be equal and hide the extra
    // work.
    for (const auto& [key, r] : mirror.records) kept.push_back(r.file_text.get());
    EXPECT_EQ(encode_mirror(mirror), expected);
    std::size_t i = 0;
    for (const auto& [key, r] : mirror.records) EXPECT_EQ(r.file_text.get(), kept[i++]) << key;

    std::optional<Mirror> back = decode_mirror(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->token, mirror.token);
    EXPECT_EQ(back->deleted, mirror.deleted);
    // Reading the file and writing it again must give the same bytes, so a restart alone does not
    // alter the mirror's text.
    EXPECT_EQ(encode_mirror(*back), expected);

    // A server's answer changes system fields and dates in place.
    for (auto& [key, r] : mirror.records) {
      // Both ways system fields can change: bytes added to existing ones, and a first value where
      // there was none. Either must make the kept text out of date.
      if (r.system_fields) {
        r.system_fields->push_back('9');
      } else {
        r.system_fields = std::vector<uint8_t>{'2', '-', 'z'};
      }
      r.updated_at += 1;
    }
    EXPECT_EQ(encode_mirror(mirror), testing::mirror_text_as_one_value(mirror));
    // Removing them is a third change, made after the texts were kept again by the write above.
    for (auto& [key, r] : mirror.records) r.system_fields.reset();
    EXPECT_EQ(encode_mirror(mirror), testing::mirror_text_as_one_value(mirror));
  }
}

TEST(CouchNamesTest, DatabaseAndDocumentNames) {
  // A character that may not stand in the name becomes an underscore and its hex code: V is 56,
  // and in the third name B is 42 and @ is 40.
  EXPECT_EQ(cloud::server_database_name("alice", "Vexalune"), "vexalune-alice-_56exalune");
  // A hyphen joins the parts, so a hyphen inside a part must be written differently. Otherwise
  // both pairs would give a-b-c and two users would share one database.
  EXPECT_NE(cloud::server_database_name("a-b", "c"), cloud::server_database_name("a", "b-c"));
  EXPECT_EQ(cloud::server_database_name("Bob@x", "z"), "vexalune-_42ob_40x-z");
  // A very long user name must still give a name within the limit, so it cannot simply be copied
  // in.
  std::string long_user(300, 'u');
  EXPECT_LE(cloud::server_database_name(long_user, "Vexalune").size(), 238u);

  for (const std::string name : {"inbox", "a/b", "_design", "../x", "50%", "é"}) {
    std::string id = cloud::doc_id_for({"Note", name});
    EXPECT_EQ(id.find('/'), std::string::npos) << name;
    // CouchDB reserves ids that begin with an underscore. The type comes first in the id, so even
    // the name _design does not lead to one.
    EXPECT_NE(id[0], '_');
    auto back = cloud::record_id_from_doc_id(id);
    ASSERT_TRUE(back) << name;
    EXPECT_EQ(back->type, "Note");
    EXPECT_EQ(back->name, name);
  }
  for (const char* foreign :
       {"_design/x", "noColon", ":x", "Note:", "Note:%4", "Note:%zz", "No te:x"}) {
    // An id this bridge would not have written gives no record: no colon, an empty type or name,
    // an escape cut short or not hex, or a space in the type.
    EXPECT_FALSE(cloud::record_id_from_doc_id(foreign)) << foreign;
  }
}

TEST(CouchNamesTest, DocumentForm) {
  TempDir dir;
  write_file(dir.path() / "asset", "hello");
  CloudRecord record{
      {"Attachment", "a1"}, {{"id", "a1"}, {"_secret", 1}, {"~x", 2}}, dir.path() / "asset", "1-x"};
  Json doc = cloud::doc_from_record(record);
  EXPECT_EQ(doc["_id"], "Attachment:a1");
  EXPECT_EQ(doc["_rev"], "1-x");
  // CouchDB refuses unknown top-level members that begin with an underscore, so such a field gets
  // a tilde in front. The field ~x checks that a tilde of the user's own survives the way back.
  EXPECT_EQ(doc["~_secret"], 1);
  // The asset travels in a request of its own, never inline.
  EXPECT_FALSE(doc.contains("_attachments"));
  CloudRecord back = cloud::record_from_doc(record.id, doc);
  // Equal fields also mean that _id and _rev were taken out and did not become fields of the
  // record.
  EXPECT_EQ(back.fields, record.fields);
  EXPECT_EQ(*back.rev, "1-x");
}

TEST(CouchNamesTest, FetchedDocumentsThatAreRefused) {
  // Texts of exactly the allowed size, which must pass; one more byte must be refused. The content
  // field has its own, larger limit.
  const std::string title_limit(cloud::kMaxTextFieldBytes, 't');
  const std::string content_limit(cloud::kMaxContentFieldBytes, 'c');
  // No refusal means that the document is accepted; otherwise the text must match word for word.
  struct Case {
    std::string name;
    Json doc;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"n1",
       {{"title", title_limit}, {"contentJson", content_limit}, {"n", 1}, {"x", nullptr}},
       std::nullopt},
      {"n1", {{"_attachments", {{"asset", {{"length", 3}}}}}, {"title", "t"}}, std::nullopt},
      {"n1", {{"title", title_limit + "t"}}, "its field title is larger than 65536 bytes"},
      {"n1",
       {{"contentJson", content_limit + "c"}},
       "its field contentJson is larger than 900000 bytes"},
      {"n1", {{"title", Json::array({1})}}, "its field title is not a value"},
      {"n1", {{"title", {{"a", 1}}}}, "its field title is not a value"},
      {"../x", {{"title", "t"}}, "its name is not a plain name"},
      {"..", Json::object(), "its name is not a plain name"},
      {"a\\b", Json::object(), "its name is not a plain name"},
      {"_design", Json::object(), "its name is not a plain name"},
      {"a\nb", Json::object(), "its name holds a control character"},
      {std::string(257, 'n'), Json::object(), "its name is too long"},
  };
  for (const Case& c : cases) {
    // The type is the same throughout, so the outcome depends on name and fields alone. An object
    // under _attachments passes, while an object or array as the title is refused.
    EXPECT_EQ(cloud::doc_refusal({"Note", c.name}, c.doc), c.refusal) << c.name << " " << c.doc;
  }
}

TEST(CouchNamesTest, PlainHttpOnlyToThisMachine) {
  // The result is the reason for a refusal, so false means the address may be used. With https any
  // host will do.
  EXPECT_FALSE(cloud::url_refusal("https://couch.example.org"));
  for (const char* local : {"http://127.0.0.1:5984", "http://localhost:5984", "http://[::1]:5984",
                            "http://127.8.9.10"}) {
    EXPECT_FALSE(cloud::url_refusal(local)) << local;
  }
  // The second host only begins like a loopback address, so the whole host must be compared. A
  // private network address is another machine, and other schemes are refused even for this one.
  for (const char* refused :
       {"http://couch.example.org", "http://127.0.0.1.evil.org", "http://10.0.0.1",
        "ftp://127.0.0.1", "file:///etc/passwd", "not a url"}) {
    EXPECT_TRUE(cloud::url_refusal(refused)) << refused;
  }
}

}  // namespace
}  // namespace vx::bridge
