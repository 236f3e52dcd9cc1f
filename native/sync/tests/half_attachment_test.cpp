// The engine over the real cloud bridge and the tests' sync server: an
// attachment that an older version left half sent (the server holding only
// its file, the mirror only its file and id) is sent again whole.

#include <gtest/gtest.h>

#include <fstream>

#include "bridge_client.h"
#include "bridge_store.h"
#include "cloud/couch_client.h"
#include "pass_fetch.h"
#include "sync_pass.h"
#include "test_server.h"
#include "test_support.h"
#include "vx/base64.h"
#include "vx/database.h"

namespace vexalune::sync {
namespace {

using vx::bridge::testing::TestServer;
using vx::testing::ok;
using vx::testing::TempDir;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

vx::Json parse(const std::string& text) {
  return std::get<vx::Json>(vx::parse_json(text));
}

TEST(HalfSentAttachment, AMirrorHoldingOnlyItsFileAndIdIsSentAgainWhole) {
  TestServer& server = TestServer::get();
  server.reset_database();
  const vx::cloud::SyncConfig config{server.url(), server.user(), server.password()};
  TempDir dir;
  auto opened = vx::Database::open(dir.path() / "vexalune.db", dir.path() / "attachments");
  ASSERT_TRUE(opened.ok());
  vx::Database db = std::move(opened).value();
  const std::string bytes = "the picture's bytes";
  std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ok(db.add_attachment("p.png", "image/png", span, "att1", 5));
  const std::filesystem::path file = ok(db.attachment_file("att1"));

  // What the older version left: the file sent, the fields' request lost,
  // and the mirror holding the first revision over the file and id alone.
  vx::cloud::CouchClient client(config, vx::bridge::kDatabaseName);
  client.ensure_database();
  const std::string rev = client.put_asset("Attachment:att1", std::nullopt, file);
  const std::filesystem::path bridge_dir = dir.path() / "cloudkit";
  std::filesystem::create_directories(bridge_dir);
  const vx::Json half = {{"assetPath", file.string()}, {"id", "att1"}};
  const vx::Json mirror = {
      {"deleted", vx::Json::object()},
      {"records",
       {{"Attachment/att1",
         {{"fields", half},
          {"recordName", "att1"},
          {"recordType", "Attachment"},
          {"systemFields", vx::base64_encode(std::span<const uint8_t>(
                               reinterpret_cast<const uint8_t*>(rev.data()), rev.size()))},
          {"updatedAt", 1.5}}}}},
      {"token", 1}};
  std::ofstream(bridge_dir / "vexalune-cloudkit.json", std::ios::binary) << mirror.dump();
  Shadow shadow;
  shadow.token = 1;
  shadow.digests["Attachment/att1"] = std::string(kPresent);

  ASSERT_EQ(vx::bridge::BridgeStore::shared().start_with(bridge_dir.string(), config), 0);
  auto backend = BridgeClient::open(bridge_dir);
  ASSERT_TRUE(backend.ok()) << backend.error();
  BridgeClient& bridge = *backend.value();
  LocalCache cache;
  SyncReport report = sync_with(db, bridge, shadow, fetch_for_pass(bridge, shadow), cache, nullptr);
  EXPECT_EQ(report.errors, std::vector<std::string>{});
  EXPECT_EQ(report.pushed, 1u);
  EXPECT_EQ(shadow.digests.at("Attachment/att1"), kPresent);
  EXPECT_EQ(bridge.flush(), std::nullopt);
  BridgeClient::Unsent unsent = bridge.send_wait(20000);
  EXPECT_EQ(unsent.count, 0) << unsent.reason;

  vx::cloud::HttpResponse held = server.call("GET", server.user_database() + "/Attachment:att1");
  ASSERT_EQ(held.status, 200);
  vx::Json doc = parse(held.body);
  EXPECT_EQ(doc["originalName"], "p.png");
  EXPECT_EQ(doc["mediaType"], "image/png");
  EXPECT_TRUE(doc["_attachments"].contains("asset"));

  // Another machine receives it whole, with its bytes.
  TempDir other;
  vx::bridge::BridgeStore b;
  ASSERT_EQ(b.start_with(other.path().string(), config), 0);
  vx::Json seen = parse(b.fetch_json(std::nullopt, 0));
  ASSERT_EQ(seen["records"].size(), 1u) << seen.dump();
  const vx::Json& fields = seen["records"][0]["fields"];
  EXPECT_EQ(fields["originalName"], "p.png");
  EXPECT_EQ(fields["byteLength"], static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(read_file(fields["assetPath"].get<std::string>()), bytes);

  // Whole now: the next pass sends nothing again.
  report = sync_with(db, bridge, shadow, fetch_for_pass(bridge, shadow), cache, nullptr);
  EXPECT_EQ(report.errors, std::vector<std::string>{});
  EXPECT_EQ(report.pushed, 0u);
}

}  // namespace
}  // namespace vexalune::sync
