// The backend the application links until the cloud bridge is built.

#include <gtest/gtest.h>

#include <cstdlib>

#include "cloudkit.h"
#include "vxck.h"

namespace vexalune::sync {
namespace {

TEST(OffBackend, SyncIsOffWithTheEntitlementMessage) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto opened = CloudKitBackend::open("/tmp/vx-off");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "vxck_init: this build has no iCloud entitlement; sync is off");
  }
  EXPECT_EQ(vxck_init(nullptr), VXCK_NO_ENTITLEMENT);
}

TEST(OffBackend, TheOtherCallsAnswerAsAStoppedBridge) {
  char status[64] = {};
  char note[4] = {};
  EXPECT_EQ(vxck_account_status(status, sizeof status, note, sizeof note), 0);
  EXPECT_STREQ(status, "restricted");
  EXPECT_STREQ(note, "syn");
  EXPECT_EQ(vxck_account_status(nullptr, 0, note, -1), 0);
  EXPECT_EQ(vxck_upsert_record_json(nullptr, "{}"), 1);
  char* error = vxck_last_error();
  EXPECT_STREQ(error, "missing args");
  std::free(error);
  char* out = nullptr;
  EXPECT_EQ(vxck_fetch_changes_json(0, &out), 0);
  EXPECT_STREQ(out, R"({"records":[],"deletedIds":[],"nextToken":0})");
  std::free(out);
  error = vxck_last_error();
  EXPECT_STREQ(error, "");
  std::free(error);
}

}  // namespace
}  // namespace vexalune::sync
