// The bridge against a real sync server (PouchDB Server, or the CouchDB of
// VEXALUNE_TEST_COUCHDB_URL), with faults from the proxy in front of it and
// from direct calls to the server.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "bridge_store.h"
#include "cloud/couch_client.h"
#include "test_server.h"
#include "test_support.h"
#include "vx/json.h"

namespace vx::bridge {
namespace {

using testing::TestServer;
using vx::testing::TempDir;

Json parse(const std::string& text) {
  return std::get<Json>(parse_json(text));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One instance of the application's bridge on its own folder.
struct Instance {
  explicit Instance(cloud::SyncConfig config = {}) {
    TestServer& server = TestServer::get();
    if (config.url.empty()) config = {server.proxy_url(), server.user(), server.password()};
    EXPECT_EQ(store.start_with(dir.path().string(), config), 0);
  }
  Json fetch(int64_t since = 0) { return parse(store.fetch_json(std::nullopt, since)); }
  std::string error() { return store.last_error(); }
  Mirror mirror() {
    return store.inspect([](const Mirror& m, const std::string&) { return m; });
  }
  int upsert(const std::string& type, const Json& fields) {
    return store.upsert(type, fields.dump());
  }

  TempDir dir;
  BridgeStore store;
};

const Json* record_named(const Json& fetch, const std::string& name) {
  for (const Json& r : fetch["records"]) {
    if (r["recordName"] == name) return &r;
  }
  return nullptr;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server().set_rules(Json::array());
    server().reset_database();
  }
  void TearDown() override { server().set_rules(Json::array()); }
  static TestServer& server() { return TestServer::get(); }
  std::string db() { return server().user_database(); }
  Json doc(const std::string& id) {
    cloud::HttpResponse r = server().call("GET", db() + "/" + id);
    return r.status == 200 ? parse(r.body) : Json();
  }
  // Another writer edits a document straight on the server.
  void edit_on_server(const std::string& id, const Json& changes) {
    Json d = doc(id);
    ASSERT_TRUE(d.is_object()) << id;
    for (auto it = changes.begin(); it != changes.end(); ++it) d[it.key()] = it.value();
    ASSERT_EQ(server().call("PUT", db() + "/" + id, d.dump()).status, 201);
  }
};

Json note(const std::string& id, const std::string& title, int64_t updated) {
  return {{"id", id}, {"folderId", "inbox"}, {"title", title}, {"updatedAt", updated}};
}

TEST_F(ServerTest, RecordsTravelBetweenInstances) {
  Instance a, b;
  EXPECT_EQ(a.upsert("Folder", {{"id", "f1"}, {"name", "Work"}, {"updatedAt", 10}}), 0);
  EXPECT_EQ(a.upsert("Note", note("n1", "Hello", 10)), 0);
  a.fetch();
  EXPECT_EQ(a.error(), "");
  EXPECT_TRUE(doc("Note:n1").is_object());

  Json seen = b.fetch();
  EXPECT_EQ(b.error(), "");
  ASSERT_NE(record_named(seen, "n1"), nullptr);
  EXPECT_EQ((*record_named(seen, "n1"))["fields"], note("n1", "Hello", 10));
  EXPECT_EQ((*record_named(seen, "f1"))["recordType"], "Folder");
  int64_t b_token = seen["nextToken"];

  // An edit on B comes back to A.
  EXPECT_EQ(b.upsert("Note", note("n1", "Edited on B", 20)), 0);
  b.fetch(b_token);
  Json back = a.fetch();
  EXPECT_EQ((*record_named(back, "n1"))["fields"]["title"], "Edited on B");

  // A deletion reaches B as a deleted id.
  b_token = b.fetch(0)["nextToken"];
  EXPECT_EQ(a.store.remove("Folder", "f1"), 0);
  a.fetch();
  Json after = b.fetch(b_token);
  ASSERT_EQ(after["deletedIds"].size(), 1u);
  EXPECT_EQ(after["deletedIds"][0], Json({{"recordName", "f1"}, {"recordType", "Folder"}}));
  EXPECT_EQ(record_named(after, "f1"), nullptr);
  // Deleting what the server never held succeeds.
  EXPECT_EQ(a.store.remove("Note", "never-made"), 0);
  a.fetch();
  EXPECT_EQ(a.error(), "");
}

TEST_F(ServerTest, ARefreshOfManyPagesIsOneRewrite) {
  // More than two pages of the changes feed and more than two sent batches.
  const int count = 2 * cloud::kChangesPageSize + 50;
  Instance a, b;
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(a.upsert("Note", note("n" + std::to_string(i), "T", i + 1)), 0);
  }
  ASSERT_TRUE(a.store.flush());
  int a_writes = a.store.mirror_writes();
  a.fetch();
  EXPECT_EQ(a.error(), "");
  EXPECT_EQ(a.store.mirror_writes(), a_writes + 1);
  EXPECT_TRUE(a.store.engine()->pending_record_changes().empty());

  int b_writes = b.store.mirror_writes();
  EXPECT_EQ(b.fetch()["records"].size(), static_cast<std::size_t>(count));
  EXPECT_EQ(b.error(), "");
  EXPECT_EQ(b.store.mirror_writes(), b_writes + 1);
  // The one write holds all of it: a restart on B's folder finds every record.
  BridgeStore again;
  ASSERT_EQ(again.start_with(b.dir.path().string(),
                             {server().proxy_url(), server().user(), server().password()}),
            0);
  EXPECT_EQ(again.inspect([](const Mirror& m, const std::string&) { return m.records.size(); }),
            static_cast<std::size_t>(count));
}

TEST_F(ServerTest, WorkFollowsTheChanges) {
  Instance a, b;
  for (int i = 0; i < 30; ++i) a.upsert("Note", note("n" + std::to_string(i), "T", i + 1));
  a.fetch();
  const Json first = b.fetch();
  ASSERT_EQ(first["records"].size(), 30u);
  const int64_t token = first["nextToken"].get<int64_t>();

  // Nothing changed anywhere: an empty answer, and the file is not written.
  int writes = b.store.mirror_writes();
  Json idle = parse(b.store.fetch_json(std::nullopt, token, true));
  EXPECT_EQ(b.error(), "");
  EXPECT_TRUE(idle["records"].empty());
  EXPECT_EQ(idle["nextToken"], token);
  EXPECT_EQ(b.store.mirror_writes(), writes);

  // One edit on A: B's changed answer holds that note alone, the whole
  // answer every record, both with the same token.
  a.upsert("Note", note("n7", "Edited", 100));
  a.fetch();
  Json changed = parse(b.store.fetch_json(std::nullopt, token, true));
  ASSERT_EQ(changed["records"].size(), 1u);
  EXPECT_EQ(changed["records"][0]["recordName"], "n7");
  EXPECT_EQ(changed["records"][0]["fields"]["title"], "Edited");
  Json whole = b.fetch(token);
  EXPECT_EQ(whole["records"].size(), 30u);
  EXPECT_EQ(whole["nextToken"], changed["nextToken"]);

  // Records asked for again by key, as the mirror holds them, without a
  // refresh: keys without a record are left out.
  Json asked = parse(b.store.records_json({"Note/n9", "Note/none", "Folder/n7", "Note/n7"}));
  ASSERT_EQ(asked["records"].size(), 2u);
  EXPECT_EQ(asked["records"][0]["recordName"], "n7");
  EXPECT_EQ(asked["records"][0]["fields"]["title"], "Edited");
  EXPECT_EQ(asked["records"][1]["recordName"], "n9");
  EXPECT_TRUE(asked["deletedIds"].empty());

  // Records read from the file count as changed at its token: after a
  // restart an older token still gets every record.
  ASSERT_TRUE(b.store.flush());
  BridgeStore again;
  ASSERT_EQ(again.start_with(b.dir.path().string(),
                             {server().proxy_url(), server().user(), server().password()}),
            0);
  EXPECT_EQ(parse(again.fetch_json(std::nullopt, token, true))["records"].size(), 30u);
  EXPECT_TRUE(
      parse(again.fetch_json(std::nullopt, changed["nextToken"].get<int64_t>(), true))["records"]
          .empty());
}

TEST_F(ServerTest, AttachmentBytesArriveIdentical) {
  Instance a, b;
  std::string bytes("\x89PNG\r\n\x1a\n\x00\x01\xff", 11);
  std::filesystem::path file = a.dir.path() / "picture.png";
  std::ofstream(file, std::ios::binary) << bytes;
  ASSERT_EQ(
      a.upsert("Attachment", {{"id", "att-1"}, {"assetPath", file.string()}, {"updatedAt", 5}}), 0);
  a.fetch();
  ASSERT_EQ(a.error(), "");

  Json seen = b.fetch();
  ASSERT_NE(record_named(seen, "att-1"), nullptr) << b.store.record_problems_text();
  std::string path = (*record_named(seen, "att-1"))["fields"]["assetPath"];
  EXPECT_EQ(path, (b.dir.path() / "ck-assets" / "att-1").string());
  EXPECT_EQ(read_file(path), bytes);

  // A document that names a local file itself gets no path at all.
  ASSERT_EQ(
      server()
          .call("PUT", db() + "/Attachment:evil", R"({"id":"evil","assetPath":"/etc/hostname"})")
          .status,
      201);
  // Someone removes the picture from its record.
  Json d = doc("Attachment:att-1");
  server().call("DELETE", db() + "/Attachment:att-1/asset?rev=" + d["_rev"].get<std::string>());
  seen = b.fetch();
  EXPECT_EQ(b.error(), "");
  EXPECT_FALSE((*record_named(seen, "evil"))["fields"].contains("assetPath"));
  EXPECT_FALSE((*record_named(seen, "att-1"))["fields"].contains("assetPath"));
}

TEST_F(ServerTest, ChangedOnTheServerBothWays) {
  Instance a;
  a.upsert("Note", note("n1", "first", 1000));
  a.fetch();
  auto engine = a.store.engine();

  // The server's version is newer: it wins, nothing is sent again.
  edit_on_server("Note:n1", {{"title", "server"}, {"updatedAt", 5000}});
  a.upsert("Note", note("n1", "older local", 2000));
  engine->send_changes();
  EXPECT_EQ(a.mirror().records.at("Note/n1").fields["title"], "server");
  EXPECT_EQ(doc("Note:n1")["title"], "server");
  EXPECT_TRUE(engine->pending_record_changes().empty());

  // The local version is newer: it goes out again over the server's revision.
  edit_on_server("Note:n1", {{"title", "server again"}, {"updatedAt", 6000}});
  a.upsert("Note", note("n1", "newer local", 9000));
  engine->send_changes();
  EXPECT_EQ(doc("Note:n1")["title"], "newer local");
  EXPECT_EQ(a.mirror().records.at("Note/n1").fields["title"], "newer local");
  EXPECT_EQ(a.error(), "");
}

TEST_F(ServerTest, RecordGoneFromTheServerIsSavedAgain) {
  Instance a;
  a.upsert("Note", note("n1", "first", 1000));
  a.fetch();
  Json d = doc("Note:n1");
  ASSERT_EQ(server().call("DELETE", db() + "/Note:n1?rev=" + d["_rev"].get<std::string>()).status,
            200);
  a.upsert("Note", note("n1", "second", 2000));
  a.store.engine()->send_changes();
  EXPECT_EQ(doc("Note:n1")["title"], "second");
}

TEST_F(ServerTest, DeletedDatabaseIsMadeAgainWithEveryRecord) {
  Instance a;
  a.upsert("Folder", {{"id", "f1"}, {"name", "F"}, {"updatedAt", 1}});
  a.upsert("Note", note("n1", "one", 1));
  a.fetch();
  // The database disappears under a pending save: the save meets a missing one.
  ASSERT_EQ(server().call("DELETE", db()).status, 200);
  a.upsert("Note", note("n2", "two", 1));
  a.store.engine()->send_changes();
  EXPECT_EQ(doc("Note:n2")["title"], "two");

  // Deleted again: the next fetch finds the database gone and sends everything.
  ASSERT_EQ(server().call("DELETE", db()).status, 200);
  a.fetch();
  EXPECT_EQ(a.error(), "");
  for (const char* id : {"Folder:f1", "Note:n1", "Note:n2"}) EXPECT_TRUE(doc(id).is_object()) << id;
}

TEST_F(ServerTest, DatabaseMadeAgainByAnotherInstanceExpiresTheDatabaseToken) {
  Instance a;
  a.upsert("Note", note("n1", "from A", 1));
  a.fetch();
  auto old_token = a.mirror().database_token;
  ASSERT_TRUE(old_token);
  ASSERT_EQ(server().call("DELETE", db()).status, 200);
  Instance b;
  b.upsert("Note", note("n2", "from B", 1));
  b.fetch();

  Json seen = a.fetch();
  EXPECT_EQ(a.error(), "");
  EXPECT_NE(record_named(seen, "n2"), nullptr);
  EXPECT_NE(*a.mirror().database_token, *old_token);
  EXPECT_TRUE(doc("Note:n1").is_object());  // A's records went into the new database
}

TEST_F(ServerTest, FailedPageKeepsWhatWasRead) {
  Instance writer;
  writer.upsert("Note", note("first", "x", 1));
  writer.fetch();
  // More changes than one page holds.
  Json docs = Json::array();
  for (int i = 0; i < cloud::kChangesPageSize + 20; ++i) {
    docs.push_back({{"_id", "Note:bulk" + std::to_string(i)}, {"id", "bulk" + std::to_string(i)}});
  }
  ASSERT_EQ(server().call("POST", db() + "/_bulk_docs", Json({{"docs", docs}}).dump()).status, 201);

  Instance reader;
  auto engine = reader.store.engine();
  server().set_rules(Json::array({{{"match", "_changes.*since=(?!0&|0$)"}, {"status", 500}}}));
  EXPECT_THROW(engine->fetch_changes(), cloud::CloudFailure);
  EXPECT_EQ(reader.mirror().records.size(), static_cast<std::size_t>(cloud::kChangesPageSize));

  // The next fetch goes on after the page it had.
  server().set_rules(Json::array({{{"match", "_changes.*since=0"}, {"status", 500}}}));
  engine->fetch_changes();
  EXPECT_EQ(reader.mirror().records.size(), static_cast<std::size_t>(cloud::kChangesPageSize + 21));
}

TEST_F(ServerTest, OwnUploadsComeBackWithoutTheirDocuments) {
  Instance a;
  const int count = cloud::kChangesPageSize + 50;
  for (int i = 0; i < count; ++i) a.upsert("Note", note("n" + std::to_string(i), "T", i + 1));
  a.fetch();
  ASSERT_EQ(a.error(), "");
  auto engine = a.store.engine();
  const int64_t token = a.mirror().token;

  // Pages that hold this instance's own uploads alone are read without
  // their documents: a request for documents would fail here.
  const Json no_documents = Json::array({{{"match", "include_docs=true"}, {"status", 400}}});
  server().set_rules(no_documents);
  engine->fetch_changes();
  EXPECT_EQ(a.mirror().token, token);

  // A page with an own upload and another writer's change is read with its
  // documents, and takes the other writer's change.
  server().set_rules(Json::array());
  a.upsert("Note", note("n1", "mine", 5000));
  engine->send_changes();
  edit_on_server("Note:n2", {{"title", "theirs"}});
  engine->fetch_changes();
  Mirror m = a.mirror();
  EXPECT_EQ(m.records.at("Note/n1").fields["title"], "mine");
  EXPECT_EQ(m.records.at("Note/n2").fields["title"], "theirs");

  // With no own upload still to come, a page comes with its documents in
  // one request.
  edit_on_server("Note:n3", {{"title", "theirs too"}});
  server().set_rules(no_documents);
  EXPECT_THROW(engine->fetch_changes(), cloud::CloudFailure);
  server().set_rules(Json::array());
  engine->fetch_changes();
  EXPECT_EQ(a.mirror().records.at("Note/n3").fields["title"], "theirs too");
  EXPECT_EQ(a.error(), "");
}

TEST_F(ServerTest, PassingFaultsAreTriedAgain) {
  Instance a, b;
  const int count = 3000;
  for (int i = 0; i < count; ++i) a.upsert("Note", note("n" + std::to_string(i), "T", i + 1));
  // Every third request fails: a 503 on the way up, a cut connection down.
  server().set_rules(Json::array({{{"match", "."}, {"status", 503}, {"every", 3}}}));
  a.fetch();
  EXPECT_EQ(a.error(), "");
  EXPECT_TRUE(a.store.engine()->pending_record_changes().empty());
  server().set_rules(Json::array({{{"match", "."}, {"drop", true}, {"every", 3}}}));
  Json seen = b.fetch();
  EXPECT_EQ(b.error(), "");
  EXPECT_EQ(seen["records"].size(), static_cast<std::size_t>(count));
}

TEST_F(ServerTest, HostileDocumentsAreSkippedAndTheRestSyncs) {
  Instance a, b;
  a.upsert("Note", note("before", "before", 1));
  a.fetch();
  std::string deep(1000, '[');
  deep += std::string(1000, ']');
  std::string large(50u << 20, 'x');
  // Each document breaks one rule of what the bridge takes.
  std::vector<std::pair<std::string, std::string>> hostile = {
      {"Note:deep", R"({"id":"deep","title":)" + deep + "}"},
      {"Note:large", R"({"id":"large","title":")" + large + R"("})"},
      {"Note:surrogate", R"({"id":"surrogate","title":"\ud800"})"},
      {"Note:badtext", R"({"id":"badtext","title":"MARKER"})"},
      {"Note:types", R"({"id":"types","title":{"a":1}})"},
      {"Note:..%252Fescape", R"({"id":"../escape","title":"x"})"},
      {"Note:..%2Fraw", R"({"id":"raw","title":"x"})"},
      {"_design/other", R"({"views":{}})"},
  };
  for (const auto& [id, body] : hostile) {
    ASSERT_EQ(server().call("PUT", db() + "/" + id, body).status, 201) << id;
  }
  // Attachments whose bytes do not match their stub, in length or digest.
  for (const char* id : {"short", "digest"}) {
    std::string doc_id = std::string("Attachment:") + id;
    ASSERT_EQ(server().call("PUT", db() + "/" + doc_id, Json({{"id", id}}).dump()).status, 201);
    Json d = doc(doc_id);
    cloud::HttpResponse put = server().call(
        "PUT", db() + "/" + doc_id + "/asset?rev=" + d["_rev"].get<std::string>(), "12345678");
    ASSERT_EQ(put.status, 201) << put.body;
  }
  server().set_rules(Json::array({
      {{"match", "Attachment%3Ashort/asset"}, {"body", "1234"}},
      {{"match", "Attachment%3Adigest/asset"}, {"body", "87654321"}},
      {{"match", "^GET .*(_changes|badtext)"}, {"replace", {{"find", "MARKER"}, {"hex", "c328"}}}},
  }));
  a.upsert("Note", note("after", "made afterwards", 2));
  a.fetch();
  EXPECT_EQ(a.error(), "");

  Json seen = b.fetch();
  EXPECT_EQ(b.error(), "");
  EXPECT_NE(record_named(seen, "before"), nullptr);
  EXPECT_NE(record_named(seen, "after"), nullptr);
  EXPECT_EQ(seen["records"].size(), 2u) << seen.dump().substr(0, 2000);
  std::set<std::string> skipped;
  for (const auto& p : b.store.engine()->record_problems()) {
    EXPECT_TRUE(p.incoming);
    skipped.insert(p.id.type + "/" + p.id.name);
  }
  EXPECT_EQ(skipped,
            (std::set<std::string>{"Note/deep", "Note/large", "Note/surrogate", "Note/badtext",
                                   "Note/types", "Note/../escape", "/Note:../raw",
                                   "Attachment/short", "Attachment/digest"}));
  std::string text = b.store.record_problems_text();
  EXPECT_EQ(text.rfind("attachment digest on the sync server is skipped: its file does not match "
                       "its digest; it is read again later; attachment short on the sync server "
                       "is skipped: its file arrived with 4 bytes instead of 8; ",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("; and 6 more records"), std::string::npos) << text;
  // The skipped records stay skipped across a restart of the bridge.
  BridgeStore again;
  ASSERT_EQ(again.start_with(b.dir.path().string(),
                             {server().proxy_url(), server().user(), server().password()}),
            0);
  EXPECT_EQ(again.engine()->record_problems().size(), 9u);

  // Mended on the server, a skipped record arrives with its next try.
  server().set_rules(Json::array());
  b.store.engine()->set_retry_wait(std::chrono::milliseconds(0));
  edit_on_server("Note:types", {{"title", "mended"}});
  seen = b.fetch();
  ASSERT_NE(record_named(seen, "types"), nullptr);
  EXPECT_EQ((*record_named(seen, "types"))["fields"]["title"], "mended");
  // Their bytes come whole now, and the text is valid.
  for (const char* name : {"short", "digest", "badtext"})
    EXPECT_NE(record_named(seen, name), nullptr);
  EXPECT_EQ(b.store.engine()->record_problems().size(), 5u);
}

TEST_F(ServerTest, AnAttachmentThatCannotBeDownloadedIsSkipped) {
  Instance a;
  std::filesystem::path file = a.dir.path() / "p.bin";
  std::ofstream(file) << "bytes";
  a.upsert("Note", note("n1", "x", 1));
  a.upsert("Attachment", {{"id", "att"}, {"assetPath", file.string()}});
  a.fetch();

  Instance b;
  server().set_rules(Json::array({{{"match", "Attachment%3Aatt/asset"}, {"status", 500}}}));
  b.fetch();
  EXPECT_EQ(b.error(), "");
  Mirror m = b.mirror();
  EXPECT_TRUE(m.records.contains("Note/n1"));
  EXPECT_FALSE(m.records.contains("Attachment/att"));
  EXPECT_TRUE(m.database_token);  // the page is done with
  EXPECT_EQ(b.store.record_problems_text().rfind("attachment att on the sync server is skipped: "
                                                 "sync server answered 500",
                                                 0),
            0u)
      << b.store.record_problems_text();

  server().set_rules(Json::array());
  b.store.engine()->set_retry_wait(std::chrono::milliseconds(0));
  b.fetch();
  EXPECT_TRUE(b.mirror().records.contains("Attachment/att"));
  EXPECT_EQ(b.store.record_problems_text(), "");
}

TEST_F(ServerTest, AnAttachmentHalfSentIsSentAgainWhole) {
  // The asset goes up in a request of its own before the record's fields:
  // whichever request fails, the record stays pending until the server holds
  // both, and the mirror keeps every field.
  struct Case {
    const char* what;
    Json rules;
  };
  // Each fault lasts past the client's own tries of the request.
  const Case cases[] = {
      {"fields refused after the asset",
       Json::array({{{"match", "POST .*_bulk_docs"}, {"status", 503}}})},
      {"fields cut after the asset",
       Json::array({{{"match", "POST .*_bulk_docs"}, {"drop", true}}})},
      {"asset cut", Json::array({{{"match", "PUT .*Attachment%3A.*/asset"}, {"drop", true}}})},
      {"asset refused", Json::array({{{"match", "PUT .*Attachment%3A.*/asset"}, {"status", 503}}})},
  };
  Instance a, b;
  a.store.engine()->set_retry_wait(std::chrono::milliseconds(0));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "att-" + std::to_string(++n);
    const std::string bytes = "picture " + id;
    std::filesystem::path file = a.dir.path() / (id + ".png");
    std::ofstream(file, std::ios::binary) << bytes;
    const Json fields = {{"id", id},
                         {"assetPath", file.string()},
                         {"originalName", id + ".png"},
                         {"mediaType", "image/png"},
                         {"byteLength", static_cast<int64_t>(bytes.size())},
                         {"createdAt", 7},
                         {"checksum", "sum-" + id}};
    ASSERT_EQ(a.upsert("Attachment", fields), 0);
    server().set_rules(c.rules);
    a.fetch();
    server().set_rules(Json::array());
    // Sent again until the server has it whole; then nothing waits.
    for (int i = 0; i < 3 && !a.store.engine()->pending_record_changes().empty(); ++i) a.fetch();
    EXPECT_EQ(a.error(), "");
    EXPECT_TRUE(a.store.engine()->pending_record_changes().empty())
        << a.store.record_problems_text() << " / server holds " << doc("Attachment:" + id).dump();
    EXPECT_EQ(a.mirror().records.at("Attachment/" + id).fields, fields);

    Json d = doc("Attachment:" + id);
    EXPECT_EQ(d["originalName"], id + ".png");
    EXPECT_TRUE(d["_attachments"].contains("asset"));
    Json seen = b.fetch();
    const Json* r = record_named(seen, id);
    ASSERT_NE(r, nullptr) << b.store.record_problems_text();
    for (const char* key : {"originalName", "mediaType", "byteLength", "createdAt", "checksum"}) {
      EXPECT_EQ((*r)["fields"][key], fields[key]) << key;
    }
    EXPECT_EQ(read_file((*r)["fields"]["assetPath"].get<std::string>()), bytes);
  }
}

TEST_F(ServerTest, ANoteWaitsForThePictureItShows) {
  // A picture is queued before the note that shows it: when its file does
  // not go up, the note waits too, and the server never holds the note
  // without its picture.
  struct Case {
    const char* what;
    Json rules;
  };
  const Case cases[] = {
      {"file cut", Json::array({{{"match", "PUT .*Attachment%3A.*/asset"}, {"drop", true}}})},
      {"file refused", Json::array({{{"match", "PUT .*Attachment%3A.*/asset"}, {"status", 503}}})},
  };
  Instance a;
  a.store.engine()->set_retry_wait(std::chrono::milliseconds(0));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "pic-" + std::to_string(++n);
    const std::string note_id = "shows-" + id;
    std::filesystem::path file = a.dir.path() / (id + ".png");
    std::ofstream(file, std::ios::binary) << "picture " << id;
    ASSERT_EQ(a.upsert("Attachment", {{"id", id},
                                      {"assetPath", file.string()},
                                      {"originalName", id + ".png"},
                                      {"mediaType", "image/png"},
                                      {"byteLength", 12},
                                      {"createdAt", 7}}),
              0);
    Json shows = note(note_id, "With a picture", 8);
    shows["attachmentIds"] = Json::array({id}).dump();
    ASSERT_EQ(a.upsert("Note", shows), 0);
    server().set_rules(c.rules);
    a.fetch();
    EXPECT_FALSE(doc("Note:" + note_id).is_object());
    server().set_rules(Json::array());
    for (int i = 0; i < 3 && !a.store.engine()->pending_record_changes().empty(); ++i) a.fetch();
    EXPECT_TRUE(a.store.engine()->pending_record_changes().empty())
        << a.store.record_problems_text();
    EXPECT_TRUE(doc("Attachment:" + id)["_attachments"].contains("asset"));
    EXPECT_EQ(doc("Note:" + note_id)["title"], "With a picture");
  }
}

TEST_F(ServerTest, ASendWaitedForTellsWhatIsLeftUnsent) {
  Instance a;
  a.fetch();
  ASSERT_EQ(a.error(), "");
  EXPECT_EQ(a.store.send_and_wait(std::chrono::seconds(20)),
            (std::pair<int64_t, std::string>{0, ""}));

  a.upsert("Note", note("n1", "one", 1));
  a.upsert("Note", note("n2", "two", 1));
  server().set_rules(Json::array({{{"match", "_bulk_docs"}, {"status", 503}}}));
  auto [unsent, reason] = a.store.send_and_wait(std::chrono::seconds(20));
  EXPECT_EQ(unsent, 2);
  EXPECT_NE(reason.find("503"), std::string::npos) << reason;

  // Past its wait the send goes on in the background.
  server().set_rules(Json::array({{{"match", "_bulk_docs"}, {"delayMs", 1500}}}));
  std::tie(unsent, reason) = a.store.send_and_wait(std::chrono::milliseconds(100));
  EXPECT_EQ(unsent, 2);
  EXPECT_EQ(reason, kRefreshTimeoutText);

  std::tie(unsent, reason) = a.store.send_and_wait(std::chrono::seconds(20));
  EXPECT_EQ(unsent, 0);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(doc("Note:n2")["title"], "two");
}

TEST_F(ServerTest, RefreshPastItsLimitAnswersFromTheMirror) {
  Instance a;
  a.upsert("Note", note("n1", "x", 1));
  a.fetch();
  Instance b;
  b.store.set_limits({std::chrono::milliseconds(300), std::chrono::milliseconds(8000)});
  server().set_rules(Json::array({{{"match", "_changes"}, {"delayMs", 1500}, {"times", 1}}}));
  Json seen = b.fetch();
  EXPECT_EQ(b.error(), kRefreshTimeoutText);
  EXPECT_TRUE(seen["records"].empty());
  // The refresh went on: its results reach the mirror and the next fetch.
  b.store.set_limits({});
  seen = b.fetch();
  EXPECT_NE(record_named(seen, "n1"), nullptr);
  EXPECT_EQ(b.error(), "");
}

TEST_F(ServerTest, AfterAnInterruptNothingWaitsForTheServerAndItsTasksAreJoinedAtTheEnd) {
  const std::string at = "the sync server " + server().proxy_url();
  {
    Instance a;
    a.upsert("Note", note("n1", "x", 1));
    server().set_rules(Json::array({{{"match", "_changes"}, {"delayMs", 1500}, {"times", 1}},
                                    {{"match", "_session"}, {"delayMs", 1000}, {"times", 1}}}));
    a.store.interrupt();
    Json seen = a.fetch();
    EXPECT_EQ(a.error(), kRefreshTimeoutText);
    EXPECT_NE(record_named(seen, "n1"), nullptr);  // the mirror answers
    EXPECT_EQ(a.store.account_status_sync(),
              std::make_pair(std::string("restricted"), at + " did not answer within 8 s"));
    // Ending the bridge joins the refresh, which went on to send the note.
  }
  EXPECT_TRUE(doc("Note:n1").is_object());
}

TEST_F(ServerTest, ServerFailuresAreReported) {
  Instance a;
  a.upsert("Note", note("a", "A", 1));
  a.upsert("Note", note("b", "B", 1));
  server().set_rules(
      Json::array({{{"match", "_bulk_docs"}, {"refuseDoc", "Note:b"}, {"times", 1}}}));
  a.fetch();
  EXPECT_EQ(a.error(), "");  // the rest of the exchange goes on
  EXPECT_EQ(a.store.record_problems_text(),
            "the sync server refused note b: forbidden (refused by the proxy); it is sent again "
            "later");
  EXPECT_TRUE(doc("Note:a").is_object());
  EXPECT_FALSE(doc("Note:b").is_object());
  // The refused note stays pending and goes out with its next try.
  a.store.engine()->set_retry_wait(std::chrono::milliseconds(0));
  a.fetch();
  EXPECT_TRUE(doc("Note:b").is_object());
  EXPECT_EQ(a.store.record_problems_text(), "");

  server().set_rules(Json::array({{{"match", "."}, {"status", 503}}}));
  a.fetch();
  EXPECT_EQ(a.error().rfind("sync server answered 503", 0), 0u) << a.error();

  server().set_rules(Json::array({{{"match", "."}, {"drop", true}}}));
  Json seen = a.fetch();
  EXPECT_EQ(a.error().rfind("sync server unreachable", 0), 0u) << a.error();
  EXPECT_NE(record_named(seen, "a"), nullptr);  // the mirror still answers
}

TEST_F(ServerTest, AccountStatesNameTheServerAndItsSettings) {
  TestServer& s = server();
  const std::string at = "the sync server " + s.proxy_url();
  const std::string ini = " (" + cloud::sync_ini_path().string() + ")";
  EXPECT_EQ(Instance().store.account_status_sync(),
            std::make_pair(std::string("ready"), "syncing with " + at + " as " + s.user()));
  EXPECT_EQ(Instance({s.proxy_url(), s.user(), "wrong"}).store.account_status_sync(),
            std::make_pair(std::string("noAccount"), at + " refused the password of " + s.user() +
                                                         ": check the user in sync.ini" + ini +
                                                         " and the password in the keyring"));
  EXPECT_EQ(Instance({s.proxy_url(), "", ""}).store.account_status_sync(),
            std::make_pair(std::string("noAccount"), "no sync user is set: add user= to sync.ini" +
                                                         ini + " and the password to the keyring"));
  auto unreachable =
      Instance({"http://127.0.0.1:9", s.user(), s.password()}).store.account_status_sync();
  EXPECT_EQ(unreachable.first, "restricted");
  EXPECT_EQ(unreachable.second.rfind("the sync server http://127.0.0.1:9 cannot be reached: ", 0),
            0u)
      << unreachable.second;

  s.set_rules(Json::array({{{"match", "^GET /vexalune-[^/]*$"}, {"status", 403}}}));
  EXPECT_EQ(Instance().store.account_status_sync(),
            std::make_pair(std::string("restricted"),
                           at + " does not let " + s.user() + " use its sync database"));
  s.set_rules(Json::array({{{"match", "_session"}, {"status", 503}}}));
  EXPECT_EQ(
      Instance().store.account_status_sync(),
      std::make_pair(std::string("restricted"), at + " gave no usable answer: it answered 503"));
  // One 503 is tried again and passes.
  s.set_rules(Json::array({{{"match", "_session"}, {"status", 503}, {"times", 1}}}));
  EXPECT_EQ(Instance().store.account_status_sync().first, "ready");

  s.set_rules(Json::array({{{"match", "_session"}, {"delayMs", 1000}}}));
  Instance slow;
  slow.store.set_limits({std::chrono::milliseconds(30000), std::chrono::milliseconds(200)});
  EXPECT_EQ(slow.store.account_status_sync(),
            std::make_pair(std::string("restricted"), at + " did not answer within 1 s"));
}

}  // namespace
}  // namespace vx::bridge
