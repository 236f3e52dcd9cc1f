/*
 * Drives the store commands through the dispatcher with JSON payloads and compares the replies,
 * often as exact text. Each test gets a FakeApp whose AppState points into a directory of its own,
 * and the database stays closed until the test calls vx_initialize. Together the tests pin down
 * the order of the checks, with the payload first, then the attachment bytes, then the lock and
 * the database, and what state a failure leaves behind.
 */
#include "store_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base64.h"
#include "command_table.h"
#include "fake_app.h"
#include "store_command_support.h"
#include "sync_state.h"

namespace vexalune::shell {
namespace {

namespace fs = std::filesystem;

class StoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's files.
    // The directory is only named here and anything left under that name is removed; it is not
    // created.
    dir_ = fs::temp_directory_path() /
           ("vexalune-commands-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    use_dir(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole app, and with it any open database and the poisoned flag. A reference taken
  // from state() before this call is dead after it.
  void use_dir(const fs::path& dir) {
    app_ = std::make_unique<FakeApp>();
    app_->states().manage<AppState>(dir / "vexalune.db", dir / "attachments");
    app_->states().manage<SyncState>();
  }

  Reply call(const std::string& command, const std::string& args = "") {
    Invocation inv;
    inv.command = command;
    inv.window_label = "main";
    if (!args.empty()) {
      inv.args_kind = Invocation::Args::Json;
      inv.args = vx::Json::parse(args);
    }
    // Preset so that a command that never answers shows up as "<no reply>" in the comparison. The
    // callback writes to this local, so the answer has to arrive before dispatch returns; FakeApp
    // runs spawned tasks at once unless queue_tasks is set.
    Reply reply{true, "<no reply>"};
    EXPECT_TRUE(dispatcher_.dispatch(inv, *app_, [&](const Reply& r) { reply = r; })) << command;
    return reply;
  }

  // Valid only after use_dir has registered an AppState, which SetUp does.
  AppState& state() { return *app_->states().try_get<AppState>(); }

  fs::path dir_;
  std::unique_ptr<FakeApp> app_;
  Dispatcher dispatcher_ = build_dispatcher();
};

const char* kNotInitialized = R"({"code":"persistence","message":"Database not initialized"})";

// The payloads here are readable, so the refusal comes from the closed database and not from the
// arguments. The ids need not exist, because no command gets as far as looking one up.
TEST_F(StoreCommands, EveryStoreCommandNeedsTheDatabase) {
  const std::pair<const char*, const char*> cases[] = {
      {"vx_list_folders", ""},
      {"vx_create_folder", R"({"payload":{"name":"A"}})"},
      {"vx_rename_folder", R"({"payload":{"id":"a","name":"B"}})"},
      {"vx_move_folder", R"({"payload":{"folderId":"a","index":0}})"},
      {"vx_reorder_folder", R"({"payload":{"folderId":"a","index":0}})"},
      {"vx_delete_folder", R"({"payload":{"id":"a"}})"},
      {"vx_list_notes",
       R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}}}})"},
      {"vx_get_note", R"({"payload":{"id":"n"}})"},
      {"vx_create_note", R"({"payload":{"folderId":"inbox"}})"},
      {"vx_save_note",
       R"({"payload":{"noteId":"n","expectedRevision":1,"title":"","content":null}})"},
      {"vx_duplicate_note", R"({"payload":{"id":"n"}})"},
      {"vx_move_note", R"({"payload":{"noteId":"n","folderId":"f"}})"},
      {"vx_set_archived", R"({"payload":{"noteId":"n","archived":true}})"},
      {"vx_set_trashed", R"({"payload":{"noteId":"n","trashed":true}})"},
      {"vx_counts", ""},
      {"vx_add_attachment",
       R"({"payload":{"originalName":"a","mediaType":"image/png","bytesBase64":"AQID"}})"},
      {"vx_get_attachment_bytes", R"({"payload":{"id":"a"}})"},
      {"vx_link_attachment", R"({"payload":{"noteId":"n","attachmentId":"a"}})"},
      {"vx_get_preferences", ""},
      {"vx_save_preferences", R"({"payload":{"prefs":{}}})"},
      {"vx_export_library", ""},
      {"vx_import_library",
       R"({"payload":{"library":{"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":{"name":"V","version":"0.1.0"},"folders":[],"notes":[],"attachments":[],"noteAttachments":[]}}})"},
      {"vx_snapshot", ""},
      {"vx_describe_location", ""},
  };
  for (const auto& [command, args] : cases) {
    Reply r = call(command, args);
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.json, kNotInitialized) << command;
  }
  // Sync status needs no database; nothing was created on disk.
  EXPECT_TRUE(call("vx_sync_status").ok);
  // SetUp removed the directory, so its absence shows that neither the refused commands nor the
  // status call created it.
  EXPECT_FALSE(fs::exists(dir_));
}

// An unreadable payload is refused before the lock: the same plain text
// whether the database is missing, open or its lock poisoned.
TEST_F(StoreCommands, PayloadIsReadBeforeTheLock) {
  // Each payload is unreadable in some way: a field missing, a wrong type, a fraction as index, or
  // no payload key. The index 9223372036854775808 is one more than the largest int64_t.
  const std::pair<const char*, const char*> cases[] = {
      {"vx_create_folder", R"({"payload":["A"]})"},
      {"vx_rename_folder", R"({"payload":{"id":"a"}})"},
      {"vx_move_folder", R"({"payload":{"folderId":"a","index":1.5}})"},
      {"vx_reorder_folder", R"({"payload":{"folderId":"a","index":9223372036854775808}})"},
      {"vx_delete_folder", R"({"payload":null})"},
      {"vx_list_notes", R"({"payload":{"query":5}})"},
      {"vx_get_note", R"({"id":"n"})"},
      {"vx_create_note", R"({"payload":{"title":"t"}})"},
      {"vx_save_note", R"({"payload":{"noteId":"n","expectedRevision":"1"}})"},
      {"vx_duplicate_note", R"({"payload":[]})"},
      {"vx_move_note", R"({"payload":{}})"},
      {"vx_set_archived", R"({"payload":{"noteId":"n","archived":"yes"}})"},
      {"vx_set_trashed", R"({"payload":{"noteId":"n","trashed":1}})"},
      {"vx_add_attachment", R"({"payload":{"originalName":"a","mediaType":"b"}})"},
      {"vx_get_attachment_bytes", R"({"payload":["a","b"]})"},
      {"vx_link_attachment", R"({"payload":{"noteId":"n"}})"},
      {"vx_save_preferences", R"({"payload":{}})"},
      {"vx_import_library", R"({"payload":{"library":[]}})"},
  };
  // Returns the full texts, so that the refusals in the three database states can be compared with
  // each other.
  auto refusals = [&] {
    std::vector<std::string> texts;
    for (const auto& [command, args] : cases) {
      Reply r = call(command, args);
      EXPECT_FALSE(r.ok) << command;
      // The refusal is a bare JSON string, while the store's own errors are objects with a code
      // and a message.
      vx::Json text = vx::Json::parse(r.json);
      EXPECT_TRUE(text.is_string()) << command << ": " << r.json;
      EXPECT_TRUE(r.json.starts_with("\"invalid args `payload` for command `" +
                                     std::string(command) + "`: "))
          << r.json;
      texts.push_back(r.json);
    }
    return texts;
  };
  std::vector<std::string> before = refusals();
  ASSERT_TRUE(call("vx_initialize").ok);
  std::string folders = call("vx_list_folders").json;
  EXPECT_EQ(refusals(), before);
  // The exception passes through with_database to the caller and leaves the lock poisoned, which
  // sets up the third state.
  EXPECT_THROW(
      with_database(state(), [](vx::Database&) -> Reply { throw std::runtime_error("crash"); }),
      std::runtime_error);
  EXPECT_EQ(refusals(), before);
  // Cleared by hand so the store answers again. The same folder list as before shows that the
  // refused commands, vx_create_folder among them, changed nothing.
  state().poisoned = false;
  EXPECT_EQ(call("vx_list_folders").json, folders);
}

// The database is never opened in this test. Had the lock and database come first, the code would
// be "persistence"; "validation" shows that the bytes were checked before them.
TEST_F(StoreCommands, AttachmentBytesAreCheckedBeforeTheLock) {
  // "AQI=" would be the valid form of the bytes 1 and 2. In "AQJ=" the J is 9, binary 001001, so
  // the two bits left after the second byte are 01 and not 00. The long text has 13981016 / 4 =
  // 3495254 groups of 3 bytes, 10485762 in all. A file of exactly 10485760 bytes encodes to the
  // same length but ends in "==", so the length of the text alone cannot decide.
  struct Case {
    std::string base64;
    std::string message_start;
  } cases[] = {
      {"AQI", "Invalid base64: "},    // padding left out
      {"AQI==", "Invalid base64: "},  // surplus padding
      {"AQ ID", "Invalid base64: "},  // whitespace
      {"AQJ=", "Invalid base64: "},   // set bits after the last byte
      {std::string(13981016, 'A'), "Attachment exceeds the 10 MiB limit"},  // 10485762 bytes
  };
  for (const auto& c : cases) {
    Reply r = call(
        "vx_add_attachment",
        R"({"payload":{"originalName":"a","mediaType":"b","bytesBase64":")" + c.base64 + R"("}})");
    ASSERT_FALSE(r.ok);
    vx::Json error = vx::Json::parse(r.json);
    EXPECT_EQ(error["code"], "validation");
    EXPECT_TRUE(error["message"].get<std::string>().starts_with(c.message_start)) << r.json;
  }
}

TEST_F(StoreCommands, AttachmentLimitIsInclusive) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // One buffer of exactly the limit and one a single byte longer, so an off-by-one in the
  // comparison fails one of the two.
  std::vector<std::uint8_t> at_limit(kAttachmentLimit, 7);
  std::vector<std::uint8_t> over(kAttachmentLimit + 1, 7);
  auto add = [&](const std::vector<std::uint8_t>& bytes, const char* id) {
    return call(
        "vx_add_attachment",
        R"({"payload":{"originalName":"x.bin","mediaType":"application/octet-stream","bytesBase64":")" +
            vx::base64_encode(bytes) + R"(","id":")" + id + "\"}}");
  };
  Reply ok = add(at_limit, "at-limit");
  ASSERT_TRUE(ok.ok) << ok.json;
  // 10 * 1024 * 1024 = 10485760, written out so that a changed kAttachmentLimit is noticed.
  EXPECT_EQ(vx::Json::parse(ok.json)["byteLength"], 10485760);
  Reply refused = add(over, "over");
  EXPECT_EQ(refused.json,
            R"({"code":"validation","message":"Attachment exceeds the 10 MiB limit"})");
  Reply empty = call(
      "vx_add_attachment",
      R"({"payload":{"originalName":"e","mediaType":"text/plain","bytesBase64":"","id":"empty"}})");
  ASSERT_TRUE(empty.ok) << empty.json;
  // An empty file reads back as the empty text, a missing one as null.
  EXPECT_EQ(call("vx_get_attachment_bytes", R"({"payload":{"id":"empty"}})").json, "\"\"");
  EXPECT_EQ(call("vx_get_attachment_bytes", R"({"payload":{"id":"nope"}})").json, "null");
  // Reads the largest accepted file back and compares the whole text, so a cut or altered byte
  // would show.
  Reply back = call("vx_get_attachment_bytes", R"({"payload":{"id":"at-limit"}})");
  EXPECT_EQ(back.json, "\"" + vx::base64_encode(at_limit) + "\"");
}

TEST_F(StoreCommands, InitializeOnceAndRetryAfterAFailedOpen) {
  // A data directory below a plain file cannot be created.
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  use_dir(dir_ / "file" / "lib");
  Reply failed = call("vx_initialize");
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(vx::Json::parse(failed.json)["code"], "persistence");
  // A failed open must leave db empty, so that later commands report a missing database and do not
  // work on a half-opened one.
  EXPECT_FALSE(state().db.has_value());
  EXPECT_EQ(call("vx_counts").json, kNotInitialized);

  // This swaps in a new AppState, so the open below starts from an unopened state and not from the
  // failed one.
  use_dir(dir_ / "lib");
  Reply first = call("vx_initialize");
  ASSERT_TRUE(first.ok) << first.json;
  EXPECT_NE(first.json.find((dir_ / "lib" / "vexalune.db").string()), std::string::npos);
  // A second vx_initialize on an open library succeeds and repeats the first reply, which
  // vx_describe_location gives as well.
  EXPECT_EQ(call("vx_initialize").json, first.json);
  EXPECT_EQ(call("vx_describe_location").json, first.json);
}

TEST_F(StoreCommands, CreateNoteDefaultsAndNullReplies) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // The unknown key "x" is ignored, and a null parentId is accepted.
  Reply folder = call("vx_create_folder", R"({"payload":{"name":"Work","parentId":null,"x":1}})");
  ASSERT_TRUE(folder.ok) << folder.json;
  std::string folder_id = vx::Json::parse(folder.json)["id"];
  // A null title and null content take the defaults: an empty title and a document with one empty
  // paragraph.
  Reply note = call("vx_create_note", R"({"payload":{"folderId":")" + folder_id +
                                          R"(","title":null,"content":null}})");
  ASSERT_TRUE(note.ok) << note.json;
  vx::Json n = vx::Json::parse(note.json);
  EXPECT_EQ(n["title"], "");
  EXPECT_EQ(vx::dump_compact(n["content"]), R"({"content":[{"type":"paragraph"}],"type":"doc"})");
  EXPECT_EQ(n["revision"], 1);
  EXPECT_EQ(call("vx_get_note", R"({"payload":{"id":"no-such"}})").json, "null");
  // The note is already in this folder; the move still succeeds, and its reply is null.
  EXPECT_EQ(call("vx_move_note", R"({"payload":{"noteId":")" + n["id"].get<std::string>() +
                                     R"(","folderId":")" + folder_id + "\"}}")
                .json,
            "null");
  EXPECT_EQ(call("vx_get_preferences").json, "null");
  EXPECT_EQ(call("vx_save_preferences", R"({"payload":{"prefs":null}})").json, "null");
  // The new note is at revision 1, so a save that expects 4 must be refused, with both numbers in
  // the reply.
  Reply conflict = call("vx_save_note", R"({"payload":{"noteId":")" + n["id"].get<std::string>() +
                                            R"(","expectedRevision":4,"title":"t","content":{}}})");
  EXPECT_EQ(
      conflict.json,
      R"({"actualRevision":1,"code":"revision-conflict","expectedRevision":4,"message":"Revision conflict for note )" +
          n["id"].get<std::string>() + R"(: expected 4, found 1","noteId":")" +
          n["id"].get<std::string>() + "\"}");
}

TEST_F(StoreCommands, AHolderThatEndsAbnormallyPoisonsTheLock) {
  ASSERT_TRUE(call("vx_initialize").ok);
  EXPECT_THROW(
      with_database(state(), [](vx::Database&) -> Reply { throw std::runtime_error("crash"); }),
      std::runtime_error);
  // The two commands word the same condition differently: "state lock poisoned" here and "lock
  // poisoned" from vx_initialize. Both texts are compared exactly, so neither can change
  // unnoticed.
  EXPECT_EQ(call("vx_counts").json, R"({"code":"persistence","message":"state lock poisoned"})");
  EXPECT_EQ(call("vx_initialize").json, R"({"code":"persistence","message":"lock poisoned"})");
  // The shell's own commands are unaffected.
  EXPECT_TRUE(call("vx_sync_now").ok);
}

}  // namespace
}  // namespace vexalune::shell
