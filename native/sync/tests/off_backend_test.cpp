// The engine over the cloud bridge the application links, with no sync
// server configured: sync is off.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "bridge_client.h"
#include "vxck.h"

namespace vexalune::sync {
namespace {

// No server in the environment and no sync.ini under the config folder.
class NoServer : public ::testing::Environment {
 public:
  // The variables are changed for the whole process, so a server configured on the developer's
  // machine cannot turn sync on here.
  void SetUp() override {
    unsetenv("VEXALUNE_SYNC_URL");
    unsetenv("VEXALUNE_SYNC_USER");
    unsetenv("VEXALUNE_SYNC_PASSWORD");
    setenv("XDG_CONFIG_HOME", "/nonexistent/vx-off-config", 1);
  }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
const auto* const kNoServer = ::testing::AddGlobalTestEnvironment(new NoServer);

TEST(OffBackend, SyncIsOffWithTheEntitlementMessage) {
  // The second attempt must fail with the same text, so a failed open leaves nothing behind that
  // changes the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto opened = BridgeClient::open("/tmp/vx-off");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(),
              "vxck_init: no sync server is configured: set url= and user= in "
              "/nonexistent/vx-off-config/app.vexalune.Vexalune/sync.ini and the password in the "
              "keyring");
  }
  EXPECT_EQ(vxck_init(nullptr), VXCK_NO_SERVER);
}

TEST(OffBackend, TheOtherCallsAnswerAsAStoppedBridge) {
  char status[64] = {};
  // Four bytes hold three characters and the NUL, so the note is cut to "syn".
  char note[4] = {};
  EXPECT_EQ(vxck_account_status(status, sizeof status, note, sizeof note), 0);
  EXPECT_STREQ(status, "restricted");
  EXPECT_STREQ(note, "syn");
  // A null status buffer and a negative note size are accepted and still answer 0.
  EXPECT_EQ(vxck_account_status(nullptr, 0, note, -1), 0);
  EXPECT_EQ(vxck_upsert_record_json(nullptr, "{}"), 1);
  char* error = vxck_last_error();
  EXPECT_STREQ(error, "missing args");
  // The caller owns the returned text and releases it with free.
  std::free(error);
  char* out = nullptr;
  EXPECT_EQ(vxck_fetch_changes_json(0, &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out),
            nlohmann::json::parse(R"({"records":[],"deletedIds":[],"nextToken":0})"));
  std::free(out);
  error = vxck_last_error();
  EXPECT_STREQ(error, "");
  std::free(error);
}

}  // namespace
}  // namespace vexalune::sync
