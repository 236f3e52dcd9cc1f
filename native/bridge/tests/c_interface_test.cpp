// The C functions on the process's one bridge. Each test runs in its own
// process, so each meets a fresh bridge.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cloud/sync_config.h"
#include "test_support.h"
#include "vxck.h"

namespace {

using vx::testing::TempDir;

std::string take(char* text) {
  EXPECT_NE(text, nullptr);
  std::string copy = text ? text : "<null>";
  std::free(text);
  return copy;
}

std::string last_error() {
  return take(vxck_last_error());
}

class CInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    unsetenv("VEXALUNE_SYNC_URL");
    unsetenv("VEXALUNE_SYNC_USER");
    unsetenv("VEXALUNE_SYNC_PASSWORD");
  }
  // A server nobody listens on: starting needs no answer from it.
  void configure_server() {
    setenv("VEXALUNE_SYNC_URL", "http://127.0.0.1:9", 1);
    setenv("VEXALUNE_SYNC_USER", "alice", 1);
    setenv("VEXALUNE_SYNC_PASSWORD", "pw", 1);
  }
  TempDir config_;
  TempDir data_;
};

TEST_F(CInterfaceTest, ErrorTextStartsEmpty) {
  EXPECT_EQ(last_error(), "");
}

TEST_F(CInterfaceTest, NoServerConfiguredMeansNoEntitlement) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(vxck_init(data_.path().c_str()), 3);
    EXPECT_EQ(last_error(), "no sync server is configured: set url= and user= in " +
                                (config_.path() / "app.vexalune.Vexalune" / "sync.ini").string() +
                                " and the password in the keyring");
  }
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "vexalune-cloudkit.json"));
}

TEST_F(CInterfaceTest, ServerFromTheConfigFile) {
  std::filesystem::create_directories(config_.path() / "app.vexalune.Vexalune");
  std::ofstream(config_.path() / "app.vexalune.Vexalune" / "sync.ini")
      << "[sync]\nurl=https://couch.example.org/\nuser=bob\n";
  setenv("VEXALUNE_SYNC_PASSWORD", "pw", 1);
  auto config = vx::cloud::load_sync_config();
  EXPECT_EQ(config.url, "https://couch.example.org");
  EXPECT_EQ(config.user, "bob");
  EXPECT_EQ(config.password, "pw");
  // The password leaves the environment once read, so no child inherits it.
  EXPECT_EQ(std::getenv("VEXALUNE_SYNC_PASSWORD"), nullptr);
  setenv("VEXALUNE_SYNC_USER", "carol", 1);
  EXPECT_EQ(vx::cloud::load_sync_config().user, "carol");
  EXPECT_EQ(vx::cloud::load_sync_config().password, "pw");
  EXPECT_EQ(vxck_init(data_.path().c_str()), 0);
}

TEST_F(CInterfaceTest, StartAndSecondStart) {
  configure_server();
  TempDir other;
  std::filesystem::path dir = data_.path() / "nested" / "support";
  EXPECT_EQ(vxck_init(dir.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The start itself writes no mirror file.
  EXPECT_FALSE(std::filesystem::exists(dir / "vexalune-cloudkit.json"));
  EXPECT_EQ(vxck_upsert_record_json("Folder", "[]"), 1);
  EXPECT_EQ(vxck_init(other.path().c_str()), 0);
  EXPECT_EQ(last_error(), "invalid record JSON");  // a second start changes nothing
  EXPECT_EQ(vxck_upsert_record_json("Folder", R"({"id":"f1","name":"F"})"), 0);
  EXPECT_EQ(vxck_flush(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "vexalune-cloudkit.json"));
  EXPECT_FALSE(std::filesystem::exists(other.path() / "vexalune-cloudkit.json"));
}

TEST_F(CInterfaceTest, DirectoryThatCannotBeMade) {
  configure_server();
  std::ofstream(data_.path() / "file") << "x";
  EXPECT_EQ(vxck_init((data_.path() / "file" / "sub").c_str()), 1);
  EXPECT_EQ(last_error().rfind("create app support: ", 0), 0u);
  EXPECT_EQ(vxck_init(nullptr), 1);
}

TEST_F(CInterfaceTest, AccountStatusBuffers) {
  char status[64];
  char note[64];
  std::memset(status, 'x', sizeof status);
  EXPECT_EQ(vxck_account_status(nullptr, 64, note, sizeof note), 0);
  EXPECT_STREQ(note, "sync is not started");
  EXPECT_EQ(vxck_account_status(status, 1, note, 5), 0);
  EXPECT_EQ(status[0], '\0');
  EXPECT_EQ(status[1], 'x');
  EXPECT_STREQ(note, "sync");  // cut at capacity - 1 bytes
  std::memset(status, 'x', sizeof status);
  EXPECT_EQ(vxck_account_status(status, 0, nullptr, 0), 0);
  EXPECT_EQ(vxck_account_status(status, -4, note, 0), 0);
  EXPECT_EQ(status[0], 'x');
  EXPECT_EQ(vxck_account_status(status, sizeof status, note, sizeof note), 0);
  EXPECT_STREQ(status, "restricted");
}

TEST_F(CInterfaceTest, RefusalsAndTheirTexts) {
  EXPECT_EQ(vxck_upsert_record_json(nullptr, "{}"), 1);
  EXPECT_EQ(last_error(), "missing args");
  EXPECT_EQ(vxck_upsert_record_json("Note", nullptr), 1);
  EXPECT_EQ(vxck_upsert_record_json("Tag", R"({"id":"x"})"), 1);
  EXPECT_EQ(last_error(), "unsupported recordType");
  EXPECT_EQ(vxck_delete_record("Note", nullptr), 1);
  EXPECT_EQ(last_error(), "unsupported recordType");  // a null name leaves the text
  EXPECT_EQ(vxck_delete_record("Tag", "x"), 1);
  struct Case {
    const char* type;
    std::string json;
    std::string text;
  };
  std::filesystem::path dir = data_.path();
  for (const Case& c : std::vector<Case>{
           {"Note", "[]", "invalid record JSON"},
           {"Note", "{", "invalid record JSON"},
           {"Note", R"({"title":"x"})", "id required"},
           {"Note", R"({"id":7})", "id required"},
           {"Note", R"({"id":""})", "id required"},
           {"Attachment", R"({"id":"a","assetPath":""})", "assetPath must be a non-empty string"},
           {"Attachment", R"({"id":"a","assetPath":3})", "assetPath must be a non-empty string"},
           {"Attachment", R"({"id":"a","assetPath":")" + dir.string() + "\"}",
            "asset file missing or unreadable: " + dir.string()},
           {"Attachment", R"({"id":"a","assetPath":"/no/such/file"})",
            "asset file missing or unreadable: /no/such/file"},
       }) {
    EXPECT_EQ(vxck_upsert_record_json(c.type, c.json.c_str()), 1) << c.json;
    EXPECT_EQ(last_error(), c.text) << c.json;
  }
  // Nothing of it reached the mirror.
  char* json = nullptr;
  EXPECT_EQ(vxck_fetch_changes_json(0, &json), 0);
  EXPECT_EQ(take(json), R"({"deletedIds":[],"nextToken":0,"records":[]})");
}

TEST_F(CInterfaceTest, StoppedBridgeAnswersFromMemory) {
  EXPECT_EQ(vxck_upsert_record_json("Note", R"({"id":"b","title":"B","updatedAt":5})"), 0);
  EXPECT_EQ(vxck_upsert_record_json("Note", R"({"id":"a","title":"A"})"), 0);
  EXPECT_EQ(vxck_upsert_record_json("Folder", R"({"id":"c","name":"C"})"), 0);
  EXPECT_EQ(vxck_delete_record("Note", "gone"), 0);
  vxck_upsert_record_json("Tag", "{}");  // leaves a text that the fetch clears

  char* json = nullptr;
  EXPECT_EQ(vxck_fetch_changes_json(0, &json), 0);
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(
      take(json),
      R"({"deletedIds":[{"recordName":"gone","recordType":"Note"}],"nextToken":4,"records":[)"
      R"({"fields":{"id":"a","title":"A"},"recordName":"a","recordType":"Note"},)"
      R"({"fields":{"id":"b","title":"B","updatedAt":5},"recordName":"b","recordType":"Note"},)"
      R"({"fields":{"id":"c","name":"C"},"recordName":"c","recordType":"Folder"}]})");
  EXPECT_EQ(vxck_fetch_changes_json(4, &json), 0);
  EXPECT_EQ(take(json), R"({"deletedIds":[],"nextToken":4,"records":[]})");
  EXPECT_EQ(vxck_fetch_changes_json(99, &json), 0);
  EXPECT_EQ(take(json), R"({"deletedIds":[],"nextToken":4,"records":[]})");
  // Without a token: every record of the type and no deletions.
  EXPECT_EQ(vxck_fetch_all_json("Folder", &json), 0);
  EXPECT_EQ(take(json),
            R"({"deletedIds":[],"nextToken":4,"records":[{"fields":{"id":"c","name":"C"},)"
            R"("recordName":"c","recordType":"Folder"}]})");
  char* all = nullptr;
  char* empty_filter = nullptr;
  EXPECT_EQ(vxck_fetch_all_json(nullptr, &all), 0);
  EXPECT_EQ(vxck_fetch_all_json("", &empty_filter), 0);
  EXPECT_EQ(take(all), take(empty_filter));
  EXPECT_EQ(vxck_fetch_all_json(nullptr, nullptr), 0);

  // One more change: the whole answer after token 4 holds every record, the
  // changed answer only that one; after 0 both hold everything.
  EXPECT_EQ(vxck_upsert_record_json("Note", R"({"id":"b","title":"B2"})"), 0);
  EXPECT_EQ(vxck_fetch_changed_json(4, &json), 0);
  EXPECT_EQ(take(json),
            R"({"deletedIds":[],"nextToken":5,"records":[)"
            R"({"fields":{"id":"b","title":"B2"},"recordName":"b","recordType":"Note"}]})");
  EXPECT_EQ(vxck_fetch_changes_json(4, &json), 0);
  EXPECT_NE(take(json).find(R"("recordName":"c")"), std::string::npos);
  EXPECT_EQ(vxck_fetch_changed_json(5, &json), 0);
  EXPECT_EQ(take(json), R"({"deletedIds":[],"nextToken":5,"records":[]})");
  char* changed = nullptr;
  EXPECT_EQ(vxck_fetch_changed_json(0, &changed), 0);
  EXPECT_EQ(vxck_fetch_changes_json(0, &json), 0);
  EXPECT_EQ(take(changed), take(json));
}

TEST_F(CInterfaceTest, ShutdownKeepsRecordsAndWritesTheFile) {
  configure_server();
  ASSERT_EQ(vxck_init(data_.path().c_str()), 0);
  EXPECT_EQ(vxck_upsert_record_json("Note", R"({"id":"n1","title":"one"})"), 0);
  vxck_shutdown();
  const std::filesystem::path file = data_.path() / "vexalune-cloudkit.json";
  EXPECT_TRUE(std::filesystem::exists(file));  // the shutdown wrote the change
  std::filesystem::remove(file);
  EXPECT_EQ(vxck_upsert_record_json("Note", R"({"id":"n2","title":"two"})"), 0);
  EXPECT_EQ(vxck_flush(), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  char* json = nullptr;
  EXPECT_EQ(vxck_fetch_changes_json(0, &json), 0);  // stopped: no refresh
  std::string text = take(json);
  EXPECT_NE(text.find("\"n1\""), std::string::npos);
  EXPECT_NE(text.find("\"n2\""), std::string::npos);
  // A new start reloads the file and finds both.
  ASSERT_EQ(vxck_init(data_.path().c_str()), 0);
  char status[64], note[512];
  vxck_account_status(status, sizeof status, note, sizeof note);
  EXPECT_STREQ(status, "restricted");  // nobody answers on that port
}

TEST_F(CInterfaceTest, InvalidUtf8IsReplaced) {
  EXPECT_EQ(vxck_upsert_record_json("Note", "{\"id\":\"n\xff\",\"title\":\"t\"}"), 0);
  char* json = nullptr;
  vxck_fetch_changes_json(0, &json);
  EXPECT_NE(take(json).find("\"recordName\":\"n\xef\xbf\xbd\""), std::string::npos);
}

}  // namespace

TEST(SyncAddressTest, UserInformationIsFoundAndLeftOutOfTexts) {
  struct Case {
    const char* url;
    bool has_user_info;
    const char* shown;
  };
  const Case cases[] = {
      {"https://couch.example.org:6984", false, "https://couch.example.org:6984"},
      {"http://user:secret@127.0.0.1:5984", true, "http://127.0.0.1:5984"},
      {"http://user@127.0.0.1:5984/db", true, "http://127.0.0.1:5984/db"},
      {"https://a:b@c@host/x@y", true, "https://host/x@y"},
      {"user:secret@host", true, "host"},
      {"https://host/path?q=a@b#f@g", false, "https://host/path?q=a@b#f@g"},
      {"https://:secret@host", true, "https://host"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vx::cloud::url_has_user_info(c.url), c.has_user_info) << c.url;
    EXPECT_EQ(vx::cloud::url_for_text(c.url), c.shown) << c.url;
  }
}

TEST_F(CInterfaceTest, AddressWithAPasswordIsRefusedWithoutShowingIt) {
  for (const char* url : {"http://alice:s3cr3t-pw@127.0.0.1:9", "alice:s3cr3t-pw@127.0.0.1:9",
                          "ftp://alice:s3cr3t-pw@127.0.0.1:9"}) {
    setenv("VEXALUNE_SYNC_URL", url, 1);
    setenv("VEXALUNE_SYNC_USER", "alice", 1);
    EXPECT_EQ(vxck_init(data_.path().c_str()), 0);
    char status[64] = {};
    char note[512] = {};
    EXPECT_EQ(vxck_account_status(status, sizeof status, note, sizeof note), 0);
    EXPECT_STREQ(status, "restricted");
    EXPECT_NE(std::string(note).find("password in the keyring"), std::string::npos) << note;
    EXPECT_EQ(std::string(note).find("s3cr3t"), std::string::npos) << note;
    vxck_shutdown();
  }
}

TEST_F(CInterfaceTest, NoSessionBusMeansTheKeyringIsNotRunning) {
  setenv("VEXALUNE_SYNC_URL", "http://127.0.0.1:9", 1);
  setenv("VEXALUNE_SYNC_USER", "alice", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto config = vx::cloud::load_sync_config();
  EXPECT_EQ(config.password, "");
  EXPECT_EQ(config.keyring, vx::cloud::KeyringAnswer::NotRunning);
  EXPECT_EQ(vxck_init(data_.path().c_str()), 0);
  char status[64] = {};
  char note[512] = {};
  EXPECT_EQ(vxck_account_status(status, sizeof status, note, sizeof note), 0);
  EXPECT_STREQ(status, "noAccount");
  EXPECT_EQ(std::string(note).rfind("the desktop keyring is not running: ", 0), 0u) << note;
}
