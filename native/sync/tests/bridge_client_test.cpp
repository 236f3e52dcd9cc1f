/*
 * Checks how BridgeClient turns the bridge's return codes, error texts and JSON answers into its
 * own results. Each test sets members of the one fake bridge in the process, calls the client,
 * then compares the result or what the fake recorded. The fake keeps its settings between calls,
 * so the tests reset it before they open a client.
 */
#include "bridge_client.h"

#include <gtest/gtest.h>

#include "fake_bridge.h"

namespace vexalune::sync {
namespace {

using testing::fake_bridge;

class BridgeClientTest : public ::testing::Test {
 protected:
  // The reset comes before the open, so a return code or error text set by an earlier test cannot
  // make this open fail.
  void SetUp() override {
    fake_bridge().reset();
    auto opened = BridgeClient::open("/tmp/vx-bridge-client-test");
    ASSERT_TRUE(opened.ok()) << opened.error();
    backend = std::move(opened.value());
  }

  std::unique_ptr<BridgeClient> backend;
};

TEST(BridgeClientOpen, FailureTextsOfTheBridge) {
  fake_bridge().reset();
  fake_bridge().init_rc = 3;
  fake_bridge().init_error = "no sync server is configured";
  auto opened = BridgeClient::open("/tmp/x");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "vxck_init: no sync server is configured");
  // With no error text the message falls back to the function's name and the return code, here 1.
  fake_bridge().init_error = "";
  fake_bridge().init_rc = 1;
  opened = BridgeClient::open("/tmp/x");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "vxck_init failed (1)");
  // Nothing was started, so nothing is shut down.
  EXPECT_EQ(fake_bridge().shutdown_calls, 0);
  // The length 8 is given because a plain literal would end at the NUL, and the path would arrive
  // as "/tmp/a".
  opened = BridgeClient::open(std::string("/tmp/a\0b", 8));
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().rfind("path contains NUL: ", 0), 0u) << opened.error();
}

TEST_F(BridgeClientTest, ReleasingTheBackendShutsTheBridgeDown) {
  // Destroying the client is what stops the bridge; there is no separate call to make.
  backend.reset();
  EXPECT_EQ(fake_bridge().shutdown_calls, 1);
}

TEST_F(BridgeClientTest, AccountStatus) {
  struct Case {
    std::string word, note;
    int32_t rc;
    std::string want_status, want_note;
  };
  // An empty word and a nonzero return code both end as "restricted" with the standard note. In
  // the third row the code 1 outweighs the word "ready".
  const Case cases[] = {
      {"ready", "signed in", 0, "ready", "signed in"},
      {"", "", 0, "restricted", kBackendNote},
      {"ready", "", 1, "restricted", kBackendNote},
      {"noAccount", "No account on the sync server", 0, "noAccount",
       "No account on the sync server"},
      // The note is cut to the 511 bytes the buffer holds.
      {"ready", std::string(600, 'n'), 0, "ready", std::string(511, 'n')},
  };
  for (const Case& c : cases) {
    fake_bridge().account_word = c.word;
    fake_bridge().account_note = c.note;
    fake_bridge().account_rc = c.rc;
    AccountStatus a = backend->account_status();
    EXPECT_EQ(a.status, c.want_status) << c.word << "/" << c.rc;
    EXPECT_EQ(a.note, c.want_note) << c.word << "/" << c.rc;
  }
}

TEST_F(BridgeClientTest, UpsertAndDeleteRefusalsNameTheFunction) {
  EXPECT_EQ(backend->upsert("Tag", vx::Json::object()), "unsupported recordType: Tag");
  EXPECT_EQ(backend->remove("Tag", "x"), "unsupported recordType: Tag");
  EXPECT_EQ(backend->remove("Folder", std::string("a\0b", 3)), "recordName NUL");
  // The three refusals above come from the client itself, so none of them may leave a trace in the
  // bridge.
  EXPECT_TRUE(fake_bridge().upserts.empty());
  EXPECT_TRUE(fake_bridge().deletes.empty());

  fake_bridge().reject_type = "*";
  fake_bridge().reject_error = "";
  EXPECT_EQ(backend->upsert("Note", vx::Json{{"id", "n"}}), "vxck_upsert_record_json failed (1)");
  fake_bridge().reject_error = "invalid record JSON";
  EXPECT_EQ(backend->upsert("Note", vx::Json{{"id", "n"}}),
            "vxck_upsert_record_json: invalid record JSON");

  fake_bridge().reject_type.clear();
  // The members go in as id, b, a and must reach the bridge as a, b, id, in the sorted form that
  // digests are taken from.
  EXPECT_EQ(backend->upsert("Folder", vx::Json{{"id", "f"}, {"b", 1}, {"a", nullptr}}),
            std::nullopt);
  ASSERT_EQ(fake_bridge().upserts.size(), 1u);
  EXPECT_EQ(fake_bridge().upserts[0].second, R"({"a":null,"b":1,"id":"f"})");
  EXPECT_EQ(backend->remove("Folder", "f"), std::nullopt);
}

TEST_F(BridgeClientTest, FetchAnswers) {
  fake_bridge().next_answer =
      R"({"records":[{"recordType":"Tag","recordName":"t","fields":{"z":1,"a":[2]}}],"nextToken":4})";
  auto f = backend->fetch_changes(0);
  ASSERT_TRUE(f.ok()) << f.error();
  // The answer has no deletedIds, which reads as an empty list. An explicit null for the same
  // member is an error in the cases below.
  EXPECT_TRUE(f.value().deleted_ids.empty());
  EXPECT_EQ(f.value().next_token, 4);
  ASSERT_EQ(f.value().records.size(), 1u);
  EXPECT_EQ(f.value().records[0].record_type, "Tag");
  EXPECT_EQ(f.value().records[0].fields.dump(), R"({"a":[2],"z":1})");

  // `starts` must open the error text and `holds` may stand anywhere in it, so the JSON parser's
  // own wording is only partly fixed.
  struct Case {
    std::optional<std::string> answer;
    std::string starts, holds;
  };
  const Case cases[] = {
      {R"({"records":[]})", "cloudkit json: ", "missing field `nextToken`"},
      {R"({"records":[],"nextToken":1} {})", "cloudkit json: ", "; body={\"records\""},
      {R"({"records":[],"deletedIds":null,"nextToken":1})", "cloudkit json: ", "null"},
      {R"({"records":[{"recordType":"Note","recordName":"n"}],"nextToken":1})",
       "cloudkit json: ", "missing field `fields`"},
      {R"({"records":[],"nextToken":1,"nextToken":2})", "cloudkit json: ", "duplicate field"},
      {R"({"records":[],"nextToken":1.5})", "cloudkit json: ", "expected i64"},
      {std::nullopt, "cloudkit json: ", "; body="},
  };
  for (const Case& c : cases) {
    if (c.answer) {
      fake_bridge().next_answer = c.answer;
    } else {
      fake_bridge().answer_null = true;
    }
    auto r = backend->fetch_changes(0);
    ASSERT_FALSE(r.ok()) << c.answer.value_or("(null)");
    EXPECT_EQ(r.error().rfind(c.starts, 0), 0u) << r.error();
    EXPECT_NE(r.error().find(c.holds), std::string::npos) << r.error();
  }
  // A null answer's body is empty.
  fake_bridge().answer_null = true;
  auto r = backend->fetch_changes(0);
  // The last 7 characters are "; body=" itself, so nothing follows it.
  EXPECT_EQ(r.error().substr(r.error().size() - 7), "; body=");
}

TEST_F(BridgeClientTest, FetchWithAnErrorTextFailsWhole) {
  fake_bridge().put_remote("Folder", "f", R"({"id":"f","name":"F","updatedAt":1})");
  // One fetch fails. The second asks from the same token 0 and still gets the record, so the
  // failure lost nothing.
  fake_bridge().failing_fetches = 1;
  auto r = backend->fetch_changes(0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "vxck_fetch_changed_json: CloudKit refresh timed out after 30 s");
  auto again = backend->fetch_changes(0);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value().records.size(), 1u);
}

}  // namespace
}  // namespace vexalune::sync
