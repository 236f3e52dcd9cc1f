// The bridge against a real sync server (PouchDB Server, or the CouchDB of
// VEXALUNE_TEST_COUCHDB_URL), with faults from the proxy in front of it and
// from direct calls to the server.

#include <gtest/gtest.h>

#include <fstream>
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
  std::string error() { return store.take_error(); }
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
    server().reset_zone();
  }
  void TearDown() override { server().set_rules(Json::array()); }
  static TestServer& server() { return TestServer::get(); }
  std::string db() { return server().zone_database(); }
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
  EXPECT_TRUE(a.store.engine()->pending_record_zone_changes().empty());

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
  ASSERT_NE(record_named(seen, "att-1"), nullptr);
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
  EXPECT_TRUE(engine->pending_record_zone_changes().empty());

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

TEST_F(ServerTest, DeletedZoneIsMadeAgainWithEveryRecord) {
  Instance a;
  a.upsert("Folder", {{"id", "f1"}, {"name", "F"}, {"updatedAt", 1}});
  a.upsert("Note", note("n1", "one", 1));
  a.fetch();
  // The zone disappears under a pending save: the save meets a missing zone.
  ASSERT_EQ(server().call("DELETE", db()).status, 200);
  a.upsert("Note", note("n2", "two", 1));
  a.store.engine()->send_changes();
  EXPECT_EQ(doc("Note:n2")["title"], "two");

  // Deleted again: the next fetch finds the zone gone and sends everything.
  ASSERT_EQ(server().call("DELETE", db()).status, 200);
  a.fetch();
  EXPECT_EQ(a.error(), "");
  for (const char* id : {"Folder:f1", "Note:n1", "Note:n2"}) EXPECT_TRUE(doc(id).is_object()) << id;
}

TEST_F(ServerTest, ZoneMadeAgainByAnotherInstanceExpiresTheZoneToken) {
  Instance a;
  a.upsert("Note", note("n1", "from A", 1));
  a.fetch();
  auto old_token = a.mirror().zone_token;
  ASSERT_TRUE(old_token);
  ASSERT_EQ(server().call("DELETE", db()).status, 200);
  Instance b;
  b.upsert("Note", note("n2", "from B", 1));
  b.fetch();

  Json seen = a.fetch();
  EXPECT_EQ(a.error(), "");
  EXPECT_NE(record_named(seen, "n2"), nullptr);
  EXPECT_NE(*a.mirror().zone_token, *old_token);
  EXPECT_TRUE(doc("Note:n1").is_object());  // A's records went into the new zone
}

TEST_F(ServerTest, FailedPageKeepsTheZoneToken) {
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
  EXPECT_THROW(reader.store.poll_zone_changes(*engine), cloud::CloudFailure);
  Mirror m = reader.mirror();
  ASSERT_TRUE(m.zone_token);
  std::size_t first_page = m.records.size();
  EXPECT_EQ(first_page, static_cast<std::size_t>(cloud::kChangesPageSize));

  server().set_rules(Json::array());
  reader.store.poll_zone_changes(*engine);
  EXPECT_EQ(reader.mirror().records.size(), static_cast<std::size_t>(cloud::kChangesPageSize + 21));
}

TEST_F(ServerTest, FailedRecordOnAPageStopsThePoll) {
  Instance a;
  std::filesystem::path file = a.dir.path() / "p.bin";
  std::ofstream(file) << "bytes";
  a.upsert("Note", note("n1", "x", 1));
  a.upsert("Attachment", {{"id", "att"}, {"assetPath", file.string()}});
  a.fetch();

  Instance b;
  server().set_rules(Json::array({{{"match", "Attachment%3Aatt/asset"}, {"status", 500}}}));
  b.store.poll_zone_changes(*b.store.engine());
  Mirror m = b.mirror();
  EXPECT_TRUE(m.records.contains("Note/n1"));  // the rest of the page is applied
  EXPECT_FALSE(m.records.contains("Attachment/att"));
  EXPECT_FALSE(m.zone_token);
  EXPECT_EQ(b.error().rfind("zone poll: sync server answered 500", 0), 0u);
}

TEST_F(ServerTest, RefreshPastItsLimitAnswersFromTheMirror) {
  Instance a;
  a.upsert("Note", note("n1", "x", 1));
  a.fetch();
  Instance b;
  b.store.set_limits({std::chrono::milliseconds(300), std::chrono::milliseconds(8000)});
  server().set_rules(Json::array({{{"match", "_changes"}, {"delayMs", 1500}, {"times", 1}}}));
  Json seen = b.fetch();
  EXPECT_EQ(b.error(), "CloudKit refresh timed out after 30 s");
  EXPECT_TRUE(seen["records"].empty());
  // The refresh went on: its results reach the mirror and the next fetch.
  b.store.set_limits({});
  seen = b.fetch();
  EXPECT_NE(record_named(seen, "n1"), nullptr);
  EXPECT_EQ(b.error(), "");
}

TEST_F(ServerTest, ServerFailuresAreReported) {
  Instance a;
  a.upsert("Note", note("a", "A", 1));
  a.upsert("Note", note("b", "B", 1));
  server().set_rules(Json::array({{{"match", "_bulk_docs"}, {"refuseDoc", "Note:b"}}}));
  a.fetch();
  EXPECT_EQ(a.error(), "sync server refused Note:b: forbidden (refused by the proxy)");
  EXPECT_TRUE(doc("Note:a").is_object());
  EXPECT_FALSE(doc("Note:b").is_object());

  server().set_rules(Json::array({{{"match", "."}, {"status", 503}}}));
  a.fetch();
  EXPECT_EQ(a.error().rfind("sync server answered 503", 0), 0u) << a.error();

  server().set_rules(Json::array({{{"match", "."}, {"drop", true}}}));
  Json seen = a.fetch();
  EXPECT_EQ(a.error().rfind("sync server unreachable", 0), 0u) << a.error();
  EXPECT_NE(record_named(seen, "a"), nullptr);  // the mirror still answers
}

TEST_F(ServerTest, AccountStates) {
  TestServer& s = server();
  EXPECT_EQ(Instance().store.account_status_sync(),
            std::make_pair(std::string("ready"),
                           std::string("iCloud available; CKSyncEngine zone Vexalune")));
  EXPECT_EQ(Instance({s.proxy_url(), s.user(), "wrong"}).store.account_status_sync(),
            std::make_pair(std::string("noAccount"), std::string("Sign in to iCloud")));
  EXPECT_EQ(Instance({s.proxy_url(), "", ""}).store.account_status_sync().first, "noAccount");
  auto unreachable =
      Instance({"http://127.0.0.1:9", s.user(), s.password()}).store.account_status_sync();
  EXPECT_EQ(unreachable.first, "restricted");
  EXPECT_EQ(unreachable.second.rfind("sync server unreachable", 0), 0u);

  s.set_rules(Json::array({{{"match", "^GET /vexalune-[^/]*$"}, {"status", 403}}}));
  EXPECT_EQ(Instance().store.account_status_sync(),
            std::make_pair(std::string("restricted"), std::string("iCloud restricted")));
  s.set_rules(Json::array({{{"match", "_session"}, {"status", 500}}}));
  EXPECT_EQ(Instance().store.account_status_sync().second, "couldNotDetermine");

  s.set_rules(Json::array({{{"match", "_session"}, {"delayMs", 1000}}}));
  Instance slow;
  slow.store.set_limits({std::chrono::milliseconds(30000), std::chrono::milliseconds(200)});
  EXPECT_EQ(slow.store.account_status_sync(),
            std::make_pair(std::string("restricted"), std::string("couldNotDetermine")));
}

}  // namespace
}  // namespace vx::bridge
