/*
 * Sends store commands through the real dispatcher to a FakeApp whose library lies in a temporary
 * folder, and checks the JSON replies together with what is left on disk. The fixture holds one
 * application at a time; replacing it drops the open database and plays a restart on the same
 * files. A test normally calls vx_initialize before other store commands, and the ones that don't
 * are about that very order. Imports get a derived fixture that opens an unseeded database
 * directly and sends the same payload as message text or as a parsed value. Where ids are made
 * afresh, they are mapped back before libraries are compared.
 */
#include "store_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "command_table.h"
#include "fake_app.h"
#include "ipc_json.h"
#include "store_command_support.h"
#include "summary_columns.h"
#include "sync_state.h"
#include "vx/base64.h"
#include "vx/sha256.h"
#include "vx/sync.h"

namespace vexalune::shell {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, application and dispatcher. The dispatcher lasts for the whole
// test while the application can be replaced under it, so one test can go through several starts
// of the program on the same files.
class StoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test programs that run side by side out of each
    // other's folders. A folder left by an earlier run that had the same process id is removed
    // before use.
    dir_ = fs::temp_directory_path() /
           ("vexalune-commands-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    use_dir(dir_);
  }
  // The application is a member and outlives this call, so a database may still be open while its
  // files are removed. POSIX systems allow that.
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the application with a new one whose AppState points at `dir`. The old AppState goes
  // with the old application, and with it an open database. Nothing is opened or created here;
  // that is left to vx_initialize. `owner` says whether this process holds the owner lock, which
  // decides if opening the library sweeps temporary files.
  void use_dir(const fs::path& dir, bool owner = false) {
    app_ = std::make_unique<FakeApp>();
    app_->states().manage<AppState>(dir / "vexalune.db", dir / "attachments", owner);
    app_->states().manage<SyncState>();
  }

  // Dispatches one command from the window "main" and hands back its reply. `args` is the text of
  // the whole argument object, so it includes the "payload" key; an empty text leaves the
  // invocation without arguments. No message text is attached, so the command has just the parsed
  // value to read.
  Reply call(const std::string& command, const std::string& args = "") {
    Invocation inv;
    inv.command = command;
    inv.window_label = "main";
    if (!args.empty()) {
      inv.args_kind = Invocation::Args::Json;
      inv.args = vx::Json::parse(args);
    }
    // The callback writes to this local, so the reply has to come before dispatch returns. If none
    // comes, the placeholder stays, and it equals none of the reply texts the tests compare with.
    Reply reply{true, "<no reply>"};
    EXPECT_TRUE(dispatcher_.dispatch(inv, *app_, [&](const Reply& r) { reply = r; })) << command;
    return reply;
  }

  // The pointer is used without a check because use_dir has always registered an AppState by then.
  // The reference is good until the next use_dir, which destroys the object behind it.
  AppState& state() { return *app_->states().try_get<AppState>(); }

  // Root of everything the test writes. It stays the same when use_dir points the application at a
  // folder below it, so TearDown still removes it all.
  fs::path dir_;
  std::unique_ptr<FakeApp> app_;
  Dispatcher dispatcher_ = build_dispatcher();
};

// Replies are compared as exact text, so the order of the keys and the lack of spaces are part of
// what is checked.
const char* kNotInitialized = R"({"code":"persistence","message":"Database not initialized"})";

// The payloads here are well formed on purpose. Payloads are read before the database is looked
// for, so a malformed one would be refused with another text and would say nothing about the
// missing database.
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
      {"vx_save_note_listed",
       R"({"payload":{"input":{"noteId":"n","expectedRevision":1,"title":"","content":null},"queries":[]}})"},
      {"vx_duplicate_note", R"({"payload":{"id":"n"}})"},
      {"vx_move_note", R"({"payload":{"noteId":"n","folderId":"f"}})"},
      {"vx_set_archived", R"({"payload":{"noteId":"n","archived":true}})"},
      {"vx_set_trashed", R"({"payload":{"noteId":"n","trashed":true}})"},
      {"vx_counts", ""},
      {"vx_notes_since", R"({"payload":{"count":1}})"},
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
      {"vx_library_access", ""},
  };
  for (const auto& [command, args] : cases) {
    Reply r = call(command, args);
    EXPECT_FALSE(r.ok) << command;
    EXPECT_EQ(r.json, kNotInitialized) << command;
  }
  // Sync status needs no database; nothing was created on disk.
  EXPECT_TRUE(call("vx_sync_status").ok);
  // SetUp removed the folder and use_dir only passes its path on, so a folder found here would
  // have been made by one of the refused commands or by the sync status.
  EXPECT_FALSE(fs::exists(dir_));
}

// An unreadable payload is refused before the lock: the same plain text
// whether the database is missing, open or its lock poisoned.
TEST_F(StoreCommands, PayloadIsReadBeforeTheLock) {
  // Each payload is broken in some way: a wrong type, a missing field, a list where an object
  // belongs, a fraction for an index, or no "payload" key at all. The index 9223372036854775808 is
  // one more than the largest signed 64-bit integer, so it is a whole number that still cannot be
  // read.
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
      {"vx_notes_since", R"({"payload":{"count":"1"}})"},
      {"vx_save_note_listed",
       R"({"payload":{"input":{"noteId":"n","expectedRevision":1,"title":"","content":null}}})"},
      {"vx_save_note_listed",
       R"({"payload":{"input":{"noteId":"n","expectedRevision":1,"title":"","content":null},"queries":[{"scope":5}]}})"},
  };
  // Runs all the cases and collects the refusals in table order, so that two states of the
  // database can be compared with a single equality. A payload refusal is a bare JSON string,
  // whereas an error of the store is an object with a code, so the type alone tells which stage
  // refused.
  auto refusals = [&] {
    std::vector<std::string> texts;
    for (const auto& [command, args] : cases) {
      Reply r = call(command, args);
      EXPECT_FALSE(r.ok) << command;
      vx::Json text = vx::Json::parse(r.json);
      EXPECT_TRUE(text.is_string()) << command << ": " << r.json;
      EXPECT_TRUE(r.json.starts_with("\"invalid args `payload` for command `" +
                                     std::string(command) + "`: "))
          << r.json;
      texts.push_back(r.json);
    }
    return texts;
  };
  // First state: no database. The same list is then taken with the library open and again after
  // the lock has been poisoned.
  std::vector<std::string> before = refusals();
  ASSERT_TRUE(call("vx_initialize").ok);
  std::string folders = call("vx_list_folders").json;
  EXPECT_EQ(refusals(), before);
  // The exception passes through with_database to the caller, and the state is marked as poisoned
  // on the way. Had the payload been looked at after that mark, the next round of refusals would
  // read "state lock poisoned".
  EXPECT_THROW(
      with_database(state(), [](vx::Database&) -> Reply { throw std::runtime_error("crash"); }),
      std::runtime_error);
  EXPECT_EQ(refusals(), before);
  // With the mark cleared by hand the library can be read again. The folder list equals the one
  // taken before, so none of the refused folder commands had an effect.
  state().poisoned = false;
  EXPECT_EQ(call("vx_list_folders").json, folders);
}

// vx_initialize is not called here. A message about the bytes instead of "Database not
// initialized" therefore proves that decoding and the size check come before the database is asked
// for.
TEST_F(StoreCommands, AttachmentBytesAreCheckedBeforeTheLock) {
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
  // The long text has 13981016 characters without padding: 3495254 groups of four, each giving
  // three bytes, make 10485762 bytes, two above the limit. For "AQJ=" the three letters carry 18
  // bits, of which two bytes use 16; the last two bits are 01 where zeros are required.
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

// Sizes on both sides of the limit, and zero, go through the store and back. The limit applies to
// the decoded bytes: one byte more than allowed encodes to a text just as long as the largest
// allowed file, differing only in the padding, so the length of the text could not tell them
// apart.
TEST_F(StoreCommands, AttachmentLimitIsInclusive) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // The fill value is not zero, so the zero byte that leads a raw reply cannot be mistaken for a
  // byte of the file.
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
  // 10 MiB is 10 * 1024 * 1024 = 10485760 bytes, and a file of exactly that size is taken.
  EXPECT_EQ(vx::Json::parse(ok.json)["byteLength"], 10485760);
  Reply refused = add(over, "over");
  EXPECT_EQ(refused.json,
            R"({"code":"validation","message":"Attachment exceeds the 10 MiB limit"})");
  // Zero bytes are a valid file. The empty text must not be treated as a field left out, or the
  // attachment would be refused.
  Reply empty = call(
      "vx_add_attachment",
      R"({"payload":{"originalName":"e","mediaType":"text/plain","bytesBase64":"","id":"empty"}})");
  ASSERT_TRUE(empty.ok) << empty.json;
  // An empty file reads back as the empty text, a missing one as null.
  EXPECT_EQ(call("vx_get_attachment_bytes", R"({"payload":{"id":"empty"}})").json, "\"\"");
  // A missing attachment is a successful lookup that found nothing, not an error, so the page has
  // to tell null from the empty text.
  EXPECT_EQ(call("vx_get_attachment_bytes", R"({"payload":{"id":"nope"}})").json, "null");
  Reply back = call("vx_get_attachment_bytes", R"({"payload":{"id":"at-limit"}})");
  EXPECT_EQ(back.json, "\"" + vx::base64_encode(at_limit) + "\"");
  // Asked as bytes: a zero byte, then the bytes as stored; missing stays null.
  Reply raw = call("vx_get_attachment_bytes", R"({"payload":{"id":"at-limit"},"reply":"bytes"})");
  // `bytes` marks a reply whose `json` member holds raw data and no JSON text. Both flags are
  // needed before the content is compared.
  ASSERT_TRUE(raw.ok && raw.bytes);
  EXPECT_EQ(raw.json, std::string(1, '\0') + std::string(at_limit.begin(), at_limit.end()));
  // An empty file still gives one byte. No JSON text can start with a zero byte, so this reply
  // cannot be confused with the null of a missing attachment. The string is built with a count
  // because the literal "\0" would turn into an empty string.
  Reply none = call("vx_get_attachment_bytes", R"({"payload":{"id":"empty"},"reply":"bytes"})");
  EXPECT_EQ(none.json, std::string(1, '\0'));
  EXPECT_EQ(call("vx_get_attachment_bytes", R"({"payload":{"id":"nope"},"reply":"bytes"})").json,
            "null");
}

TEST_F(StoreCommands, InitializeOnceAndRetryAfterAFailedOpen) {
  // A data directory below a plain file cannot be created.
  fs::create_directories(dir_);
  // The temporary stream is closed at the end of the statement, so the file is complete before its
  // name is used as if it were a folder. This makes the open fail for root too, which missing
  // write permission might not.
  std::ofstream(dir_ / "file") << "x";
  use_dir(dir_ / "file" / "lib");
  Reply failed = call("vx_initialize");
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(vx::Json::parse(failed.json)["code"], "persistence");
  // A failed open leaves no half-made database behind, so later commands still say that the
  // database is not initialized.
  EXPECT_FALSE(state().db.has_value());
  EXPECT_EQ(call("vx_counts").json, kNotInitialized);

  // The same test goes on with a path that can be created, in a fresh application state.
  use_dir(dir_ / "lib");
  Reply first = call("vx_initialize");
  ASSERT_TRUE(first.ok) << first.json;
  EXPECT_NE(first.json.find((dir_ / "lib" / "vexalune.db").string()), std::string::npos);
  // A second vx_initialize succeeds and repeats the first answer, so a page that loads again may
  // simply call it again. The answer is the description of the location, hence the same text from
  // vx_describe_location.
  EXPECT_EQ(call("vx_initialize").json, first.json);
  EXPECT_EQ(call("vx_describe_location").json, first.json);
}

// Opening the same folder first without and then with ownership shows which files a sweep may
// take. Three files lie there: one with a row in the library, one with no row, and one named like
// a write that never finished.
TEST_F(StoreCommands, OpeningTheLibrarySweepsTemporaryFilesOnlyForTheOwner) {
  fs::path files = dir_ / "attachments";
  {
    // A library with one attachment, left by an earlier run.
    use_dir(dir_);
    ASSERT_TRUE(call("vx_initialize").ok);
    Reply added =
        call("vx_add_attachment", R"({"payload":{"originalName":"a.png","mediaType":"image/png",)"
                                  R"("bytesBase64":"iVBORw==","id":"kept"}})");
    ASSERT_TRUE(added.ok) << added.json;
  }
  // ".kept.Q1w2E3" has the form of a temporary file for the attachment "kept": a dot, the id,
  // another dot and a random part. "orphan" is a plain name that no row mentions.
  for (const char* name : {"orphan", ".kept.Q1w2E3"}) std::ofstream(files / name) << "x";
  std::set<std::string> all{"kept", "orphan", ".kept.Q1w2E3"};
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(files)) out.insert(e.path().filename().string());
    return out;
  };
  // A process without the owner lock leaves every file alone.
  use_dir(dir_, false);
  // Another process may own the library and be in the middle of writing such a file, so without
  // ownership even the temporary one must survive.
  ASSERT_TRUE(call("vx_initialize").ok);
  EXPECT_EQ(names(), all);
  // The owner removes the cut-short write; a file no row names stays.
  use_dir(dir_, true);
  ASSERT_TRUE(call("vx_initialize").ok);
  // What goes is decided by the form of the name and not by the lack of a row; otherwise "orphan"
  // would have gone too.
  EXPECT_EQ(names(), (std::set<std::string>{"kept", "orphan"}));
  // The finished file next to the swept one still gives its bytes.
  EXPECT_EQ(call("vx_get_attachment_bytes", R"({"payload":{"id":"kept"}})").json, "\"iVBORw==\"");
}

// When the library file is lost, the attachment files have no rows any more but may be the last
// copy of the user's pictures. Creating a new library must leave them in place, even for the
// owner, who is allowed to sweep.
TEST_F(StoreCommands, ANewLibraryKeepsEveryFileTheAttachmentsFolderHolds) {
  fs::path files = dir_ / "attachments";
  // Maps each file name to its content, so a file that was overwritten is noticed as well as one
  // that was removed or added.
  auto contents = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(files)) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  // The library file gone, then cut to nothing: its pictures stay either way.
  for (bool empty_file : {false, true}) {
    fs::remove_all(dir_);
    fs::create_directories(files);
    // The first two names are also ids the new library uses, one for a seeded note and one for a
    // folder. The third has the form of a generated id.
    for (const char* id : {"seed-note-1", "inbox", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"}) {
      std::ofstream(files / id) << "picture " << id;
    }
    // A library file of zero bytes is treated like none: the demo library is put into it.
    if (empty_file) std::ofstream(dir_ / "vexalune.db");
    const std::map<std::string, std::string> before = contents();
    use_dir(dir_, true);
    Reply opened = call("vx_initialize");
    ASSERT_TRUE(opened.ok) << opened.json;
    // Position 1 is right behind the opening brace, so "all" is the first count of the reply. Its
    // six notes are the demo library, which proves that a new library really was made.
    EXPECT_EQ(call("vx_counts").json.find("\"all\":6"), 1u) << call("vx_counts").json;
    EXPECT_EQ(contents(), before) << empty_file;
  }
}

// Each store command that writes, with a payload it would take.
const std::pair<const char*, const char*> kWrites[] = {
    {"vx_create_folder", R"({"payload":{"name":"New"}})"},
    {"vx_rename_folder", R"({"payload":{"id":"seed-folder-work","name":"B"}})"},
    {"vx_move_folder", R"({"payload":{"folderId":"seed-folder-work","index":0}})"},
    {"vx_reorder_folder", R"({"payload":{"folderId":"seed-folder-work","index":1}})"},
    {"vx_delete_folder", R"({"payload":{"id":"seed-folder-work"}})"},
    {"vx_create_note", R"({"payload":{"folderId":"seed-folder-work"}})"},
    {"vx_save_note",
     R"({"payload":{"noteId":"seed-note-1","expectedRevision":1,"title":"","content":null}})"},
    {"vx_save_note_listed",
     R"({"payload":{"input":{"noteId":"seed-note-1","expectedRevision":1,"title":"","content":null},"queries":[]}})"},
    {"vx_duplicate_note", R"({"payload":{"id":"seed-note-1"}})"},
    {"vx_move_note", R"({"payload":{"noteId":"seed-note-1","folderId":"seed-folder-work"}})"},
    {"vx_set_archived", R"({"payload":{"noteId":"seed-note-1","archived":true}})"},
    {"vx_set_trashed", R"({"payload":{"noteId":"seed-note-1","trashed":true}})"},
    {"vx_add_attachment",
     R"({"payload":{"originalName":"a.png","mediaType":"image/png","bytesBase64":"AQID"}})"},
    {"vx_link_attachment", R"({"payload":{"noteId":"seed-note-1","attachmentId":"a"}})"},
    {"vx_save_preferences", R"({"payload":{"prefs":{"a":1}}})"},
    {"vx_import_library",
     R"({"payload":{"library":{"schemaVersion":1,"contentVersion":1,"exportedAt":0,"app":{"name":"V","version":"0.1.0"},"folders":[{"id":"f","name":"F","parentId":null,"siblingOrder":0,"protectedRole":null,"createdAt":0,"updatedAt":0}],"notes":[],"attachments":[],"noteAttachments":[]}}})"},
};

// Mode bits as the user set them count, even for a user the system lets
// write anyway (the suites may run as root).
TEST_F(StoreCommands, AReadOnlyLibraryOpensAsItIsAndSaysWhy) {
  {
    // A writable library is made first. It gives the read-only cases something to read and shows
    // the short answer of vx_library_access, which has no reason when writing is possible.
    use_dir(dir_);
    ASSERT_TRUE(call("vx_initialize").ok);
    EXPECT_EQ(call("vx_library_access").json, R"({"readOnly":false})");
    // Closed, so that the file holds every commit.
    use_dir(dir_);
  }
  // Returns a hash instead of the bytes, so two states of the database compare as short texts.
  auto bytes = [&](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    return vx::sha256_hex(std::vector<uint8_t>(text.begin(), text.end()));
  };
  const fs::path db = dir_ / "vexalune.db";
  const std::string before = bytes(db);
  const std::string query =
      R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}}}})";
  // One way to lose write access: the path to change, the mode bits to set on it, and the reason
  // the user is then told, which names that same path.
  struct Case {
    fs::path made_read_only;
    fs::perms perms;
    std::string reason;
  };
  // Any one of the three places makes the whole library read-only: the file, the folder it lies
  // in, or the attachments folder. The folders keep their execute bits, since without them the
  // files inside could not be reached at all.
  const Case cases[] = {
      {db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       "the file \"" + db.string() + "\" is read-only"},
      {dir_,
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
           fs::perms::group_exec,
       "the folder \"" + dir_.string() + "\" is read-only"},
      {dir_ / "attachments", fs::perms::owner_read | fs::perms::owner_exec,
       "the folder \"" + (dir_ / "attachments").string() + "\" is read-only"},
  };
  for (const Case& c : cases) {
    // The old mode is put back at the end of the round. Otherwise the next case would meet two
    // read-only places, and the folder could not be emptied later.
    const fs::perms kept = fs::status(c.made_read_only).permissions();
    fs::permissions(c.made_read_only, c.perms);
    use_dir(dir_, true);
    Reply opened = call("vx_initialize");
    ASSERT_TRUE(opened.ok) << opened.json;
    // The reason contains quotation marks around the path, so it goes through the JSON writer to
    // be escaped just as in the reply.
    EXPECT_EQ(call("vx_library_access").json,
              R"({"readOnly":true,"reason":)" + vx::dump_compact(vx::Json(c.reason)) + "}");
    // Everything reads; nothing writes, and nothing lands beside the file.
    EXPECT_NE(call("vx_list_notes", query).json.find("seed-note-1"), std::string::npos);
    // Every write is refused at once with the one text, before the store
    // tries anything: no attachment file is staged, no import parsed.
    const std::string refusal = vx::dump_compact(vx::Json{
        {"code", "persistence"},
        {"message", "This library is read-only: " + c.reason + ". Changes cannot be saved."}});
    // The payloads are ones a writable library could take, and the full text is compared. A
    // command that got as far as the store would fail with some other message. Saving preferences
    // is refused like the rest.
    for (const auto& [command, args] : kWrites) {
      Reply refused = call(command, args);
      EXPECT_FALSE(refused.ok) << command;
      EXPECT_EQ(refused.json, refusal) << command;
    }
    fs::permissions(c.made_read_only, kept);
    // The same hash after all refusals means that neither opening nor a refused write touched the
    // file.
    EXPECT_EQ(bytes(db), before);
    // These are the names SQLite gives its write-ahead log and shared memory file. Either one
    // would show that the library had been opened in a way that writes to its folder.
    EXPECT_FALSE(fs::exists(dir_ / "vexalune.db-wal"));
    EXPECT_FALSE(fs::exists(dir_ / "vexalune.db-shm"));
  }
  // A read-only file that holds no library cannot be seeded: a clear refusal.
  fs::remove(db);
  // The braces matter: with round brackets this statement would declare a variable called `db`
  // instead of creating an empty file at that path.
  std::ofstream{db};
  fs::permissions(db, fs::perms::owner_read);
  use_dir(dir_, true);
  Reply empty = call("vx_initialize");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(vx::Json::parse(empty.json)["message"],
            "The library cannot be opened: the file \"" + db.string() +
                "\" is read-only, and it holds no library yet");
  // The refusal came before any seeding, so the file is still empty.
  EXPECT_EQ(fs::file_size(db), 0u);
}

// An export has to succeed although attachment files are gone, and must name them. The same
// library is exported with all files present and again with two of three unreadable, and the two
// documents may differ just in the lost bytes and the list of names.
TEST_F(StoreCommands, AnExportNamesTheAttachmentsWhoseFileIsMissing) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // Used as a format for snprintf, with the name first and the id second. The filled text is well
  // below the 256 bytes of the buffer.
  const std::string add =
      R"({"payload":{"originalName":"%s","mediaType":"image/png","bytesBase64":"iVBORw==","id":"%s"}})";
  for (const auto& [name, id] :
       {std::pair{"Harbour.png", "a1"}, std::pair{"Kept.png", "a2"}, std::pair{"Gone.gif", "a3"}}) {
    char text[256];
    std::snprintf(text, sizeof text, add.c_str(), name, id);
    ASSERT_TRUE(call("vx_add_attachment", text).ok);
  }
  // Every file readable: the reply is the document alone.
  vx::Json whole = vx::Json::parse(call("vx_export_library").json);
  EXPECT_FALSE(whole.contains("missingAttachmentFiles"));
  // Two ways to lose a file: "a1" is gone, while "a3" is replaced by a folder of the same name.
  // The second path still exists, so a check for existence alone would miss it; the file has to be
  // read.
  fs::remove(dir_ / "attachments" / "a1");
  fs::remove(dir_ / "attachments" / "a3");
  fs::create_directory(dir_ / "attachments" / "a3");
  Reply exported = call("vx_export_library");
  ASSERT_TRUE(exported.ok) << exported.json;
  vx::Json reply = vx::Json::parse(exported.json);
  EXPECT_EQ(reply["missingAttachmentFiles"],
            vx::Json::parse(R"([{"id":"a1","originalName":"Harbour.png"},)"
                            R"({"id":"a3","originalName":"Gone.gif"}])"));
  // The document itself is unchanged: the empty bytes and recorded lengths.
  reply.erase("missingAttachmentFiles");
  // The rows survive the loss of their files: the length stays at the recorded 4 while the data of
  // "a1" and "a3" is empty.
  for (vx::Json& a : reply["attachments"]) {
    EXPECT_EQ(a["dataBase64"], a["id"] == "a2" ? "iVBORw==" : "") << a["id"];
    EXPECT_EQ(a["byteLength"], 4);
  }
  // The time of export differs between two calls and would spoil the comparison. After that the
  // lost data is blanked in the first document, and the two must be equal.
  whole.erase("exportedAt");
  reply.erase("exportedAt");
  for (vx::Json& a : whole["attachments"]) {
    if (a["id"] != "a2") a["dataBase64"] = "";
  }
  EXPECT_EQ(reply, whole);
}

TEST_F(StoreCommands, CreateNoteDefaultsAndNullReplies) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // A null parent puts the folder at the top level, and the unknown field "x" is ignored instead
  // of refused.
  Reply folder = call("vx_create_folder", R"({"payload":{"name":"Work","parentId":null,"x":1}})");
  ASSERT_TRUE(folder.ok) << folder.json;
  std::string folder_id = vx::Json::parse(folder.json)["id"];
  // A null title or content counts as one left out: the title becomes empty and the content a
  // document with a single empty paragraph.
  Reply note = call("vx_create_note", R"({"payload":{"folderId":")" + folder_id +
                                          R"(","title":null,"content":null}})");
  ASSERT_TRUE(note.ok) << note.json;
  vx::Json n = vx::Json::parse(note.json);
  EXPECT_EQ(n["title"], "");
  EXPECT_EQ(vx::dump_compact(n["content"]), R"({"content":[{"type":"paragraph"}],"type":"doc"})");
  EXPECT_EQ(n["revision"], 1);
  EXPECT_EQ(call("vx_get_note", R"({"payload":{"id":"no-such"}})").json, "null");
  // The note already lies in this folder, and the move still succeeds. Commands that have nothing
  // to tell answer null.
  EXPECT_EQ(call("vx_move_note", R"({"payload":{"noteId":")" + n["id"].get<std::string>() +
                                     R"(","folderId":")" + folder_id + "\"}}")
                .json,
            "null");
  // Null here means that no preferences were saved yet. Null is also accepted as a value to save,
  // as the next call shows.
  EXPECT_EQ(call("vx_get_preferences").json, "null");
  EXPECT_EQ(call("vx_save_preferences", R"({"payload":{"prefs":null}})").json, "null");
  // The note is at revision 1 and the save expects 4, so it is refused. Besides code and message
  // the error carries both revisions and the note id as fields, so the page need not take them out
  // of the text.
  Reply conflict = call("vx_save_note", R"({"payload":{"noteId":")" + n["id"].get<std::string>() +
                                            R"(","expectedRevision":4,"title":"t","content":{}}})");
  EXPECT_EQ(
      conflict.json,
      R"({"actualRevision":1,"code":"revision-conflict","expectedRevision":4,"message":"Revision conflict for note )" +
          n["id"].get<std::string>() + R"(: expected 4, found 1","noteId":")" +
          n["id"].get<std::string>() + "\"}");
}

TEST_F(StoreCommands, ListNotesAnswersInTheReplyFormAskedFor) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // The quotation marks are escaped in a JSON row but lie as they are in the column form, so a
  // wrong escape in either would break the comparison of the two.
  ASSERT_TRUE(call("vx_create_note", R"({"payload":{"folderId":"inbox","title":"Zed \"q\""}})").ok);
  const std::string query =
      R"("payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}}})";
  // The plain JSON rows are the reference that the column form is checked against.
  Reply rows = call("vx_list_notes", "{" + query + "}");
  ASSERT_TRUE(rows.ok) << rows.json;
  vx::Json listed = vx::Json::parse(rows.json);
  ASSERT_TRUE(listed.is_array());
  ASSERT_GE(listed.size(), 2u);
  // Another form's name, or one that is not a text, leaves the rows as they are.
  for (const char* other : {R"("reply":"rows")", R"("reply":1)"}) {
    EXPECT_EQ(call("vx_list_notes", "{" + query + "," + other + "}").json, rows.json) << other;
  }
  Reply columns = call("vx_list_notes", "{" + query + R"(,"reply":"summary-columns"})");
  ASSERT_TRUE(columns.ok) << columns.json;
  EXPECT_TRUE(columns.bytes);
  // The expected run of text: id, title and preview of each row directly after one another, with
  // nothing between them, row by row.
  std::string text;
  for (const vx::Json& row : listed) {
    text += row["id"].get<std::string>() + row["title"].get<std::string>() +
            row["preview"].get<std::string>();
  }
  // The checks below read at fixed offsets: eight bytes of magic, then the number of rows as 32
  // bits. More than 24 bytes must be there before any of them is touched.
  ASSERT_GT(columns.json.size(), 24u);
  // The constructor with a length takes exactly eight characters of the magic, even if one of them
  // were a zero byte.
  EXPECT_EQ(columns.json.compare(0, 8, std::string(kSummaryColumnsMagic, 8)), 0);
  std::uint32_t count = 0;
  // Copied with memcpy because the string data need not be aligned for a 32-bit number. The number
  // is read in the byte order of this machine.
  std::memcpy(&count, columns.json.data() + 8, sizeof count);
  EXPECT_EQ(count, listed.size());
  // The rows' text comes in their order, before the folder ids.
  EXPECT_NE(columns.json.find(text), std::string::npos);
  // A refusal is the same in either form.
  const std::string bad = R"({"payload":{"query":5},"reply":"summary-columns"})";
  EXPECT_EQ(call("vx_list_notes", bad).json,
            call("vx_list_notes", R"({"payload":{"query":5}})").json);
}

TEST_F(StoreCommands, ALibraryOpenedAheadWaitsForTheFirstInitialize) {
  // No library yet: nothing is made before vx_initialize.
  open_ahead(state());
  // Opening ahead does nothing when there is no library file, so creating and seeding stay with
  // vx_initialize.
  EXPECT_FALSE(state().opened_ahead.has_value());
  EXPECT_FALSE(fs::exists(dir_ / "vexalune.db"));
  ASSERT_TRUE(call("vx_initialize").ok);
  // Kept to compare with the counts after the restart.
  const std::string counted = call("vx_counts").json;
  // The next start of the application, on the library made above.
  use_dir(dir_);
  open_ahead(state());
  // The library is open now but parked apart from `db`. Commands keep answering that the database
  // is not initialized until the page asks for it.
  EXPECT_TRUE(state().opened_ahead.has_value());
  EXPECT_EQ(call("vx_counts").json, kNotInitialized);
  Reply first = call("vx_initialize");
  ASSERT_TRUE(first.ok) << first.json;
  // vx_initialize took the parked database over instead of leaving it there, so the library is not
  // held open twice.
  EXPECT_FALSE(state().opened_ahead.has_value());
  // The demo library is not seeded twice.
  EXPECT_EQ(call("vx_counts").json, counted);
  // Once open, nothing more is opened ahead.
  open_ahead(state());
  EXPECT_FALSE(state().opened_ahead.has_value());
  EXPECT_EQ(call("vx_initialize").json, first.json);
}

// Store commands wait in a queue until the test runs them.
class QueuedStoreApp : public FakeApp {
 public:
  // Takes the place of running the task, so the test decides when the queued store work happens
  // and can send a cancel in between.
  void run_in_store_order(std::function<void()> task) override {
    store_tasks.push_back(std::move(task));
  }
  void run_store_tasks() {
    // The tasks are moved out first. A task that queues another one while it runs then adds to a
    // separate list, which waits for the next call, and the loop never walks a vector that is
    // growing.
    auto tasks = std::move(store_tasks);
    store_tasks.clear();
    for (auto& t : tasks) t();
  }
  std::vector<std::function<void()>> store_tasks;
};

// Listings that differ in one respect each are queued around a cancel. A listing is stopped only
// if its window and its lane are those of the cancel and it was sent earlier.
TEST_F(StoreCommands, ACancelStopsTheListingsOfItsLaneThatCameBeforeIt) {
  ASSERT_TRUE(call("vx_initialize").ok);
  ASSERT_TRUE(call("vx_create_note", R"({"payload":{"folderId":"inbox","title":"N"}})").ok);
  auto queued = std::make_unique<QueuedStoreApp>();
  // The fixture's application has the same library open. It is asked for the reference listing at
  // the end, while this one holds its commands back.
  queued->states().manage<AppState>(dir_ / "vexalune.db", dir_ / "attachments");
  const std::string query =
      R"("payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}}})";
  std::map<std::string, Reply> replies;
  // Sends one message under a made-up name. The name picks the command: "init" opens the library,
  // a name starting with "cancel" cancels, and anything else lists notes.
  auto send = [&](const std::string& name, const std::string& window, const std::string& args) {
    Invocation inv;
    inv.command = name == "init"               ? "vx_initialize"
                  : name.starts_with("cancel") ? "vx_cancel_listings"
                                               : "vx_list_notes";
    inv.window_label = window;
    inv.args_kind = Invocation::Args::Json;
    inv.args = vx::Json::parse(args);
    // `name` is captured by copy because the callback may run from the queue, long after this call
    // has returned. `replies` lives as long as the test and can be referred to.
    EXPECT_TRUE(dispatcher_.dispatch(
        inv, *queued, [&, name](const Reply& r) { replies.insert_or_assign(name, r); }));
  };
  // Initializing goes through the queue as well, so it has no answer until the tasks are run.
  send("init", "main", "{}");
  queued->run_store_tasks();
  ASSERT_TRUE(replies.at("init").ok) << replies.at("init").json;
  replies.clear();
  // Just this listing shares both window and lane with the cancel. The next three each differ: no
  // lane at all, another window, another lane.
  send("listed-before", "main", "{" + query + R"(,"lane":"list"})");
  send("no-lane", "main", "{" + query + "}");
  send("other-window", "library-2", "{" + query + R"(,"lane":"list"})");
  send("other-lane", "main", "{" + query + R"(,"lane":"palette"})");
  send("cancel", "main", R"({"payload":{"lane":"list"}})");
  // The cancel answers at once, ahead of the listings queued before it.
  ASSERT_EQ(replies.count("cancel"), 1u);
  EXPECT_EQ(replies.at("cancel").json, "null");
  // The listings are still waiting, so the single answer is the one of the cancel.
  EXPECT_EQ(replies.size(), 1u);
  // Same window and same lane, but sent after the cancel. It must run, or a page that cancels and
  // lists again would never get its rows.
  send("listed-after", "main", "{" + query + R"(,"lane":"list"})");
  // Cancels that are refused must stop nothing. The listing without a lane is still queued when
  // the empty lane is sent, and it must not be taken as a match.
  send("cancel-empty", "main", R"({"payload":{"lane":""}})");
  send("cancel-unread", "main", R"({"payload":{"lane":5}})");
  queued->run_store_tasks();
  EXPECT_FALSE(replies.at("listed-before").ok);
  // A stopped listing still gets an answer, with a code of its own, so the page is not left
  // waiting for it.
  EXPECT_EQ(vx::Json::parse(replies.at("listed-before").json)["code"], "cancelled");
  // The other four are compared with a full listing, which shows that they were not cut short
  // either.
  const std::string whole = call("vx_list_notes", "{" + query + "}").json;
  for (const char* name : {"no-lane", "other-window", "other-lane", "listed-after"}) {
    EXPECT_TRUE(replies.at(name).ok) << name;
    EXPECT_EQ(replies.at(name).json, whole) << name;
  }
  EXPECT_EQ(replies.at("cancel-empty").json,
            R"({"code":"validation","message":"The lane of a cancel is empty"})");
  EXPECT_TRUE(replies.at("cancel-unread")
                  .json.starts_with("\"invalid args `payload` for command `vx_cancel_listings`: "))
      << replies.at("cancel-unread").json;
}

TEST_F(StoreCommands, AHolderThatEndsAbnormallyPoisonsTheLock) {
  ASSERT_TRUE(call("vx_initialize").ok);
  EXPECT_THROW(
      with_database(state(), [](vx::Database&) -> Reply { throw std::runtime_error("crash"); }),
      std::runtime_error);
  // Each command finds the mark and refuses, since the holder may have ended halfway through a
  // change. vx_initialize words it differently and does not clear the mark by opening the library
  // again.
  EXPECT_EQ(call("vx_counts").json, R"({"code":"persistence","message":"state lock poisoned"})");
  EXPECT_EQ(call("vx_initialize").json, R"({"code":"persistence","message":"lock poisoned"})");
  // The shell's own commands are unaffected.
  EXPECT_TRUE(call("vx_sync_now").ok);
}

// A small library: a nested folder, a note with an image of the attachment,
// and a second note that leaves its content's keys in an unusual order.
const std::string kLibrary =
    R"({"schemaVersion":1,"contentVersion":1,"exportedAt":5,"app":{"name":"Vexalune","version":"0.1.0"},)"
    R"("folders":[{"id":"f1","parentId":null,"name":"Work","siblingOrder":0,"createdAt":100,"updatedAt":200,"protectedRole":null},)"
    R"({"id":"f2","parentId":"f1","name":"Deep \u00e9","siblingOrder":1,"createdAt":100,"updatedAt":200,"protectedRole":null}],)"
    R"("notes":[{"id":"n1","folderId":"f2","title":"Pictured","content":{"type":"doc","content":[)"
    R"({"type":"paragraph","content":[{"type":"text","text":"see \"it\""}]},)"
    R"({"type":"image","attrs":{"src":"x","attachmentId":"a1"}}]},"contentVersion":1,)"
    R"("plainText":"ignored","createdAt":300,"updatedAt":400,"archivedAt":null,"trashedAt":null,"revision":2},)"
    R"({"id":"n2","folderId":"f1","title":"Plain","content":{"type":"doc","content":[{"type":"paragraph"}]},)"
    R"("contentVersion":1,"plainText":"","createdAt":300,"updatedAt":400,"archivedAt":null,"trashedAt":null,"revision":1}],)"
    R"("attachments":[{"id":"a1","originalName":"a.png","mediaType":"image/png","byteLength":3,)"
    R"("createdAt":500,"checksum":"039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81",)"
    R"("dataBase64":"AQID"}],"noteAttachments":[{"noteId":"n1","attachmentId":"a1"}]})";

// A JSON value with every string that is a key of `back` replaced by its
// value, and the export time dropped; lists compared as sets.
vx::Json with_old_ids(vx::Json v, const std::map<std::string, std::string>& back) {
  // Works from the inside out: a string is looked up, and a list or object has each of its values
  // replaced in turn. The names of object members are left alone.
  if (v.is_string()) {
    auto it = back.find(v.get<std::string>());
    if (it != back.end()) return it->second;
  } else if (v.is_structured()) {
    for (auto& item : v) item = with_old_ids(item, back);
  }
  // Only the library document has this key, so a report of an import just gets its ids replaced.
  // Sorting comes after the replacement: sorted by fresh ids, two equal libraries could end up in
  // different orders.
  if (v.is_object() && v.contains("schemaVersion")) {
    v.erase("exportedAt");
    // Only the lists directly in the library are sorted. The order within a note's content is part
    // of the document and stays.
    for (auto& [key, list] : v.items()) {
      if (list.is_array()) std::sort(list.begin(), list.end());
    }
  }
  return v;
}

// Adds the import helper for tests that compare an import read from the message text with one read
// from the parsed value.
class ImportCommand : public StoreCommands {
 protected:
  // Runs vx_import_library with `args` into a fresh database, as the page
  // sends it (with the message text) or as a parsed value only. Gives the
  // reply, with every fresh id of a report put back to the file's id, and
  // the library afterwards.
  std::pair<Reply, vx::Json> import(const std::string& args, bool as_text) {
    // Each way gets a folder of its own, and `dir_` still covers both.
    const fs::path dir = dir_ / (as_text ? "text" : "tree");
    // The old application goes before the folder is emptied, so a database left from the last
    // import is not pulled away from under it.
    use_dir(dir);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Opened directly rather than with vx_initialize, which would seed the demo library. The
    // database starts empty, so whatever the export shows came from the import.
    vx::Result<vx::Database> opened = vx::Database::open(state().db_path, state().attachments_dir);
    EXPECT_TRUE(opened.ok());
    state().db.emplace(std::move(opened).value());
    const std::string message =
        R"({"kind":"invoke","command":"vx_import_library","args":)" + args + "}";
    Invocation inv;
    inv.command = "vx_import_library";
    inv.window_label = "main";
    inv.args_kind = Invocation::Args::Json;
    inv.args = vx::Json::parse(message)["args"];
    // The one difference between the two ways. With the text at hand the command can read the
    // library straight from it; without it the parsed value is all there is.
    if (as_text) inv.text = std::make_shared<const std::string>(message);
    Reply reply{true, "<no reply>"};
    EXPECT_TRUE(dispatcher_.dispatch(inv, *app_, [&](const Reply& r) { reply = r; }));
    std::map<std::string, std::string> back;
    // A refusal has no id map, so its text is left as it came. After a success the map from old to
    // new ids is turned round.
    if (reply.ok) {
      vx::Json report = vx::Json::parse(reply.json);
      for (const auto& [from, to] : report["idMap"].items()) back[to.get<std::string>()] = from;
      reply.json = with_old_ids(report, back).dump();
    }
    // Exported after a refusal too, so that the caller can check that nothing was written.
    Reply exported = call("vx_export_library");
    EXPECT_TRUE(exported.ok) << exported.json;
    return {reply, with_old_ids(vx::Json::parse(exported.json), back)};
  }
};

// The library read straight from the message text and the library read from
// the parsed payload give the very same reply and the same rows, for every
// payload the page can send.
TEST_F(ImportCommand, TextAndParsedPayloadGiveTheSameReply) {
  // Changes the first place where `from` occurs. It has to occur, since replace throws when the
  // search finds nothing. For "revision":1 that is note n2, as n1 has revision 2; for
  // "parentId":null it is folder f1, which then lies in its own child f2.
  auto lib_with = [](const std::string& from, const std::string& to) {
    std::string text = kLibrary;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // kImportedOther is for a library that is accepted but differs from kLibrary, so its rows must
  // not equal those of the other accepted cases.
  enum Outcome { kRefused, kImported, kImportedOther };
  // The rows fix how the payload is read. Of a repeated key the last one counts, so an empty
  // library before the good one is harmless and one after it is refused. A key may be written with
  // escapes. A list stands for library and options in that order and must have exactly two
  // members. Options may be null or left out, but not a text.
  const std::pair<std::string, Outcome> cases[] = {
      {R"({"payload":{"library":)" + kLibrary + "}}", kImported},
      {R"({"payload":{"library":)" + kLibrary + R"(,"options":{"idPolicy":"remap"}}})", kImported},
      {R"({"payload":{"options":null,"extra":[1],"library":)" + kLibrary + "}}", kImported},
      {R"({"payload":{"library":{},"library":)" + kLibrary + "}}", kImported},
      {R"({"payload":{"libr\u0061ry":)" + kLibrary + "}}", kImported},
      {R"({"payload":[)" + kLibrary + ",null]}", kImported},
      {R"({"payload":[)" + kLibrary + R"(,{"idPolicy":"remap"}]})", kImported},
      // Text the quick reader leaves to the tree reader.
      {R"({"payload":{"library":)" +
           lib_with(R"("title":"Plain")", R"("title":"Plain \ud83d\ude00")") + "}}",
       kImportedOther},
      {R"({"payload":{"library":)" + kLibrary + R"(,"library":{}}})", kRefused},
      {R"({"payload":{}})", kRefused},
      {R"({"payload":{"options":{}}})", kRefused},
      {R"({"payload":{"library":{},"options":"remap"}})", kRefused},
      {R"({"payload":{"library":)" + kLibrary + R"(,"options":"remap"}})", kRefused},
      {R"({"payload":{"library":)" + kLibrary + R"(,"options":{"idPolicy":5}}})", kRefused},
      {R"({"payload":{"library":null}})", kRefused},
      {R"({"payload":{"library":[]}})", kRefused},
      {R"({"payload":{"library":"text"}})", kRefused},
      {R"({"payload":[]})", kRefused},
      {R"({"payload":[)" + kLibrary + "]}", kRefused},
      {R"({"payload":[)" + kLibrary + ",5]}", kRefused},
      {R"({"payload":[)" + kLibrary + ",null,1]}", kRefused},
      {R"({"payload":"x"})", kRefused},
      {R"({"payload":null})", kRefused},
      {R"({"other":1})", kRefused},
      {R"({"payload":{"library":)" + lib_with(R"("exportedAt":5)", R"("exportedAt":5e0)") + "}}",
       kRefused},
      {R"({"payload":{"library":)" + lib_with(R"("schemaVersion":1)", R"("schemaVersion":2)") +
           "}}",
       kRefused},
      {R"({"payload":{"library":)" + lib_with(R"("title":"Plain")", R"("title":7)") + "}}",
       kRefused},
      {R"({"payload":{"library":)" + lib_with(R"("revision":1)", R"("revision":1.5)") + "}}",
       kRefused},
      {R"({"payload":{"library":)" + lib_with(R"("dataBase64":"AQID")", R"("dataBase64":"AQI")") +
           "}}",
       kRefused},
      {R"({"payload":{"library":)" + lib_with(R"("parentId":null)", R"("parentId":"f2")") + "}}",
       kRefused},
  };
  // Filled by the first accepted case and compared with by the later ones. A plain case therefore
  // has to stand in the table before any kImportedOther.
  std::pair<Reply, vx::Json> first_good;
  for (const auto& [args, outcome] : cases) {
    const bool good = outcome != kRefused;
    auto [text_reply, text_rows] = import(args, true);
    auto [tree_reply, tree_rows] = import(args, false);
    EXPECT_EQ(text_reply.ok, good) << args << "\n" << text_reply.json;
    EXPECT_EQ(text_reply.ok, tree_reply.ok) << args;
    // Refusals are compared word for word as well, so both readers must find the same fault and
    // describe it alike.
    EXPECT_EQ(text_reply.json, tree_reply.json) << args;
    EXPECT_EQ(text_rows, tree_rows) << args;
    if (!good) {
      // A refusal writes nothing.
      EXPECT_TRUE(text_rows["folders"].empty() && text_rows["notes"].empty()) << args;
      EXPECT_TRUE(text_rows["attachments"].empty()) << args;
    } else if (outcome == kImportedOther) {
      EXPECT_NE(text_rows, first_good.second) << args;
    } else if (first_good.second.is_null()) {
      first_good = {text_reply, text_rows};
    } else {
      // Every accepted form lands the same library.
      EXPECT_EQ(text_rows, first_good.second) << args;
    }
  }
}

// The import through the command layer lands the library the store itself
// lands from the same file: every folder, note, attachment and link, with
// the attachment's bytes intact.
// A library travels three levels deeper inside the message than in its own
// text, and a document three deeper inside the library: the deepest
// document the store takes is exported and imported again through the
// commands, one level more is refused at its first step.
TEST_F(StoreCommands, TheDeepestDocumentRoundTripsThroughTheMessages) {
  // Unlike call(), this builds the whole message and reads it with parse_ipc_json, so the nesting
  // limit of the message reader applies too. A message that is too deep comes back as a failed
  // reply with its own text, which cannot be taken for a refusal by the store.
  auto send = [&](const std::string& command, const std::string& args) {
    const std::string message =
        R"({"kind":"invoke","command":")" + command + R"(","args":)" + args + "}";
    std::string error;
    std::optional<vx::Json> parsed = parse_ipc_json(message, error);
    if (!parsed) return Reply{false, "Malformed IPC message: " + error};
    Invocation inv;
    inv.command = command;
    inv.window_label = "main";
    inv.args_kind = Invocation::Args::Json;
    inv.args = (*parsed)["args"];
    inv.text = std::make_shared<const std::string>(message);
    Reply reply{true, "<no reply>"};
    EXPECT_TRUE(dispatcher_.dispatch(inv, *app_, [&](const Reply& r) { reply = r; }));
    return reply;
  };
  // The object is the first level and the nested lists make the rest: a depth of 128 gives 127
  // lists inside one object.
  auto doc = [](int depth) {
    return R"({"type":"doc","content":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  ASSERT_TRUE(call("vx_initialize").ok);
  // In this message the content lies three levels down, so a document of 128 makes 131. In the
  // import it lies three levels down in the library and that three down in the message, which
  // makes 134. The message reader has to allow for both.
  for (int depth : {125, 128}) {
    Reply created =
        send("vx_create_note", R"({"payload":{"folderId":"inbox","content":)" + doc(depth) + "}}");
    ASSERT_TRUE(created.ok) << created.json.substr(0, 300);
  }
  Reply deeper =
      send("vx_create_note", R"({"payload":{"folderId":"inbox","content":)" + doc(129) + "}}");
  // The text is that of the store's own limit. The message itself was read without trouble
  // although it is deeper than any taken so far.
  EXPECT_EQ(deeper.json,
            R"({"code":"validation","message":"JSON error: nesting deeper than 128 levels"})");
  const std::string library = vx::Json::parse(call("vx_export_library").json).dump();
  Reply imported = send("vx_import_library", R"({"payload":{"library":)" + library + "}}");
  ASSERT_TRUE(imported.ok) << imported.json.substr(0, 300);
  // Six demo notes and the two made above. The import adds copies under fresh ids next to the
  // notes that are there.
  EXPECT_EQ(vx::Json::parse(imported.json)["importedNotes"], 8);
  int deep = 0;
  Reply snapshot = call("vx_snapshot");
  ASSERT_TRUE(snapshot.ok) << snapshot.json.substr(0, 300);
  const vx::Json rows = vx::Json::parse(snapshot.json);
  for (const vx::Json& n : rows["notes"]) {
    // Both the note made above and its imported copy must hold the full document, hence two.
    if (n["content"] == vx::Json::parse(doc(128))) ++deep;
  }
  EXPECT_EQ(deep, 2);
}

TEST_F(ImportCommand, ThroughTheDispatcherLandsTheLibraryTheStoreLands) {
  auto [reply, rows] = import(R"({"payload":{"library":)" + kLibrary + "}}", true);
  ASSERT_TRUE(reply.ok) << reply.json;
  // The reply has its fresh ids already put back, so each id appears to map to itself.
  EXPECT_EQ(
      reply.json,
      R"({"idMap":{"a1":"a1","f1":"f1","f2":"f2","n1":"n1","n2":"n2"},"importedAttachments":1,)"
      R"("importedFolders":2,"importedNotes":2,"warnings":[]})");
  // The id is taken from a new export because `rows` carries the ids of the file, which this
  // database does not know.
  vx::Json bytes = vx::Json::parse(
      call("vx_get_attachment_bytes",
           R"({"payload":{"id":")" +
               vx::Json::parse(call("vx_export_library").json)["attachments"][0]["id"]
                   .get<std::string>() +
               R"("}})")
          .json);
  EXPECT_EQ(bytes, "AQID");

  // The same library goes into a second database by calling the store directly, with no command in
  // between.
  const fs::path direct = dir_ / "direct";
  fs::create_directories(direct);
  vx::Result<vx::Database> opened =
      vx::Database::open(direct / "vexalune.db", direct / "attachments");
  ASSERT_TRUE(opened.ok());
  vx::Database db = std::move(opened).value();
  vx::ReadResult<vx::PortableLibrary> lib = vx::read_portable_library(vx::Json::parse(kLibrary));
  ASSERT_TRUE(lib.ok()) << lib.error();
  vx::Result<vx::ImportReport> report = db.import_library(std::move(lib).value(), 1000);
  ASSERT_TRUE(report.ok());
  std::map<std::string, std::string> back;
  // This database made other fresh ids, so it needs a reverse map of its own before the two
  // exports can be compared.
  for (const auto& [from, to] : report.value().id_map) back[to] = from;
  vx::Result<std::string> exported = db.export_library_json("0.1.0", 2000);
  ASSERT_TRUE(exported.ok());
  EXPECT_EQ(rows, with_old_ids(vx::Json::parse(exported.value()), back));
  // And that library is the file's own, ids and all.
  vx::Json file = with_old_ids(vx::Json::parse(kLibrary), {});
  // The file gives n1 the plain text "ignored", which is not what its content says. The field is
  // left out because it need not come back as the file had it.
  for (auto& n : file["notes"]) n.erase("plainText");
  for (auto& n : rows["notes"]) n.erase("plainText");
  EXPECT_EQ(rows["folders"], file["folders"]);
  EXPECT_EQ(rows["notes"], file["notes"]);
  EXPECT_EQ(rows["noteAttachments"], file["noteAttachments"]);
}

TEST_F(StoreCommands,
       TheChangeCountMovesWithEveryLibraryWriteAndASyncApplyNeverWithAReadingOrAPreference) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // The reply is a bare number, so it can be read without a JSON parser.
  auto count = [&] {
    Reply r = call("vx_change_count");
    EXPECT_TRUE(r.ok) << r.json;
    return std::stoll(r.json);
  };
  const std::string list =
      R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}}}})";
  Reply created = call("vx_create_note", R"({"payload":{"folderId":"inbox","title":"A"}})");
  ASSERT_TRUE(created.ok) << created.json;
  const std::string id = vx::Json::parse(created.json)["id"];
  Reply folder = call("vx_create_folder", R"({"payload":{"name":"F"}})");
  ASSERT_TRUE(folder.ok) << folder.json;
  const std::string folder_id = vx::Json::parse(folder.json)["id"];
  // The save stands first because it expects revision 1, the one the note was created with. The
  // moves and renames use the note and folder made above.
  const std::pair<std::string, std::string> writes[] = {
      {"vx_save_note", R"({"payload":{"noteId":")" + id +
                           R"(","expectedRevision":1,"title":"B","content":{"type":"doc"}}})"},
      {"vx_create_note", R"({"payload":{"folderId":"inbox"}})"},
      {"vx_duplicate_note", R"({"payload":{"id":")" + id + R"("}})"},
      {"vx_move_note",
       R"({"payload":{"noteId":")" + id + R"(","folderId":")" + folder_id + R"("}})"},
      {"vx_set_archived", R"({"payload":{"noteId":")" + id + R"(","archived":true}})"},
      {"vx_set_trashed", R"({"payload":{"noteId":")" + id + R"(","trashed":true}})"},
      {"vx_rename_folder", R"({"payload":{"id":")" + folder_id + R"(","name":"G"}})"},
      {"vx_create_folder", R"({"payload":{"name":"H"}})"},
      {"vx_add_attachment",
       R"({"payload":{"originalName":"a.png","mediaType":"image/png","bytesBase64":"AQID"}})"},
      {"vx_import_library", R"({"payload":{"library":)" + kLibrary + "}}"},
  };
  for (const auto& [command, args] : writes) {
    // Each write is measured on its own, and the counts only have to differ. How far one write
    // moves the count is not fixed here, since an import may change many rows.
    const long long before = count();
    // A reading between the write and the next count changes nothing.
    EXPECT_TRUE(call("vx_list_notes", list).ok);
    EXPECT_EQ(count(), before) << "after a listing, before " << command;
    Reply r = call(command, args);
    ASSERT_TRUE(r.ok) << command << ": " << r.json;
    EXPECT_NE(count(), before) << command;
  }
  // A window's selection or panes are no change of what any window lists.
  for (const char* prefs :
       {R"({"payload":{"prefs":{"a":1}}})", R"({"payload":{"prefs":{"a":2}}})"}) {
    // Both values differ from what was saved before, so each call has something to write, and
    // still the count stays.
    const long long before = count();
    Reply r = call("vx_save_preferences", prefs);
    ASSERT_TRUE(r.ok) << r.json;
    EXPECT_EQ(count(), before) << prefs;
  }
  // And a library write after them still moves it.
  {
    // Guards against a count that holds still after preferences because it has stopped moving
    // altogether.
    const long long before = count();
    ASSERT_TRUE(call("vx_create_note", R"({"payload":{"folderId":"inbox"}})").ok);
    EXPECT_NE(count(), before);
  }
  // What the sync cycle writes goes through the same connection.
  const long long before = count();
  // A note as another device would send it: the id comes from there and not from this store.
  vx::RemoteNote remote;
  remote.id = "from-elsewhere";
  remote.folder_id = "inbox";
  remote.title = "Remote";
  remote.content = vx::empty_document();
  remote.content_version = 1;
  remote.created_at = 1;
  remote.updated_at = 2;
  {
    // The database is reached without a command here, so the test takes the mutex itself. The
    // block gives it back before count() dispatches again.
    std::lock_guard lock(state().db_mutex);
    ASSERT_TRUE(state().db->apply_remote_note(remote).ok());
  }
  EXPECT_NE(count(), before);
}

TEST_F(StoreCommands, NotesSinceACountAnswerTheNotesAsTheyAreOrNullWhenUntold) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // Asks what changed after `count`. The answer holds the present count, whether folders changed,
  // and the changed notes.
  auto since = [&](long long count) {
    Reply r = call("vx_notes_since", R"({"payload":{"count":)" + std::to_string(count) + "}}");
    EXPECT_TRUE(r.ok) << r.json;
    return vx::Json::parse(r.json);
  };
  const long long start = std::stoll(call("vx_change_count").json);
  // Nothing has changed since the present count: an empty list, which is not the null given when
  // the store cannot tell.
  EXPECT_EQ(since(start), vx::Json::parse(R"({"count":)" + std::to_string(start) +
                                          R"(,"folders":false,"notes":[]})"));
  Reply created = call("vx_create_note", R"({"payload":{"folderId":"inbox","title":"A"}})");
  ASSERT_TRUE(created.ok) << created.json;
  const std::string id = vx::Json::parse(created.json)["id"];
  ASSERT_TRUE(
      call("vx_set_trashed", R"({"payload":{"noteId":")" + id + R"(","trashed":true}})").ok);
  ASSERT_TRUE(call("vx_create_folder", R"({"payload":{"name":"F"}})").ok);
  vx::Json answer = since(start);
  // Three writes, each adding one: the note created, the note trashed, the folder created. The
  // note was written twice but is listed once, in its latest state. A changed folder is reported
  // as a flag without saying which.
  EXPECT_EQ(answer["count"], start + 3);
  EXPECT_EQ(answer["folders"], true);
  ASSERT_EQ(answer["notes"].size(), 1u);
  // The note as vx_get_note gives it, trashed.
  EXPECT_EQ(answer["notes"][0],
            vx::Json::parse(call("vx_get_note", R"({"payload":{"id":")" + id + R"("}})").json));
  EXPECT_FALSE(answer["notes"][0]["trashedAt"].is_null());
  // A count the store never gave.
  EXPECT_TRUE(since(start + 4)["notes"].is_null());
  // Far below anything this library has counted. Null tells the page to load everything again
  // instead of trusting a partial answer.
  EXPECT_TRUE(since(start - 1000000)["notes"].is_null());
}

// A save that names a window's lists answers, with the receipt vx_save_note
// gives, the counts around its one commit, the row vx_list_notes lists and,
// per query, whether vx_list_notes lists the note.
TEST_F(StoreCommands, ASaveNamingListsAnswersTheCountsTheRowAndWhereItIsListed) {
  ASSERT_TRUE(call("vx_initialize").ok);
  // The note is put into "Plans" inside "Work", so the query for "Work" checks whether notes of a
  // folder below count as listed.
  Reply folder = call("vx_create_folder", R"({"payload":{"name":"Work"}})");
  ASSERT_TRUE(folder.ok) << folder.json;
  const std::string work = vx::Json::parse(folder.json)["id"];
  Reply sub =
      call("vx_create_folder", R"({"payload":{"name":"Plans","parentId":")" + work + "\"}}");
  ASSERT_TRUE(sub.ok) << sub.json;
  const std::string plans = vx::Json::parse(sub.json)["id"];
  Reply created =
      call("vx_create_note", R"({"payload":{"folderId":")" + plans + R"(","title":"Alpha"}})");
  ASSERT_TRUE(created.ok) << created.json;
  const std::string id = vx::Json::parse(created.json)["id"];
  // Builds the text of one query. `extra` goes in before the closing brace, so it has to start
  // with a comma.
  const auto query = [](const std::string& scope, const std::string& extra = "") {
    return R"({"scope":)" + scope + R"(,"sort":{"key":"title","direction":"asc"})" + extra + "}";
  };
  const std::string folder_scope = R"({"kind":"folder","folderId":")" + work + R"("})";
  // Besides the plain scopes there are searches in another letter case, with blanks around the
  // word and with É written as an escape. "alpha" fits only the title the note has before its
  // first save. The last two look for the same word from the inbox, once everywhere and once in
  // the inbox alone.
  const std::vector<std::string> queries = {
      query(R"({"kind":"all"})"),
      query(R"({"kind":"inbox"})"),
      query(folder_scope),
      query(R"({"kind":"archive"})"),
      query(R"({"kind":"trash"})"),
      query(R"({"kind":"all"})", R"(,"search":"  \u00c9CLAIR ")"),
      query(R"({"kind":"all"})", R"(,"search":"alpha")"),
      query(R"({"kind":"inbox"})", R"(,"search":"ÉCLAIR","searchScope":"all")"),
      query(R"({"kind":"inbox"})", R"(,"search":"éclair","searchScope":"current")"),
  };
  std::string asked = "[";
  for (const std::string& q : queries) asked += (asked.size() > 1 ? "," : "") + q;
  asked += "]";
  // The expected answers are not written out but asked of vx_list_notes, so the save has to agree
  // with the real listing whatever the rules for scopes and searches are. Gives the note's row, or
  // nothing if it is not listed.
  auto listed_by_store = [&](const std::string& q) {
    Reply r = call("vx_list_notes", R"({"payload":{"query":)" + q + "}}");
    EXPECT_TRUE(r.ok) << r.json;
    for (const vx::Json& row : vx::Json::parse(r.json)) {
      if (row["id"] == id) return std::optional<vx::Json>(row);
    }
    return std::optional<vx::Json>();
  };
  const std::string doc =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Éclairs"}]}]})";
  // Goes up by one per save and by nothing else: archiving and trashing leave the revision alone,
  // or the save after them would be refused.
  int64_t revision = 1;
  // The same save is made in four situations: as a plain note, archived, archived a second time
  // with unchanged content, and trashed. Each time other queries list the note.
  for (const char* step : {"saved", "archived", "saved again", "trashed"}) {
    if (std::strcmp(step, "archived") == 0) {
      ASSERT_TRUE(
          call("vx_set_archived", R"({"payload":{"noteId":")" + id + R"(","archived":true}})").ok);
    } else if (std::strcmp(step, "trashed") == 0) {
      ASSERT_TRUE(
          call("vx_set_trashed", R"({"payload":{"noteId":")" + id + R"(","trashed":true}})").ok);
    }
    // Taken after the archiving or trashing, which moves the count too. What lies between
    // countBefore and countAfter is then the save alone.
    const long long count = std::stoll(call("vx_change_count").json);
    Reply r = call("vx_save_note_listed",
                   R"({"payload":{"input":{"noteId":")" + id + R"(","expectedRevision":)" +
                       std::to_string(revision) + R"(,"title":"Beta","content":)" + doc +
                       R"(},"queries":)" + asked + "}}");
    ASSERT_TRUE(r.ok) << step << ": " << r.json;
    ++revision;
    vx::Json answer = vx::Json::parse(r.json);
    EXPECT_EQ(answer["countBefore"], count) << step;
    EXPECT_EQ(answer["countAfter"], count + 1) << step;
    EXPECT_EQ(std::stoll(call("vx_change_count").json), count + 1) << step;
    EXPECT_EQ(answer["receipt"]["noteId"], id) << step;
    EXPECT_EQ(answer["receipt"]["revision"], revision) << step;
    // The time in the receipt must be the stored one, not a clock reading taken separately for the
    // reply.
    vx::Json stored =
        vx::Json::parse(call("vx_get_note", R"({"payload":{"id":")" + id + "\"}}").json);
    EXPECT_EQ(answer["receipt"]["updatedAt"], stored["updatedAt"]) << step;
    ASSERT_EQ(answer["listedIn"].size(), queries.size()) << step;
    std::optional<vx::Json> row;
    // Answers come in the order of the queries, one for each. The last row found is kept for the
    // summary check.
    for (std::size_t i = 0; i < queries.size(); ++i) {
      std::optional<vx::Json> listed = listed_by_store(queries[i]);
      EXPECT_EQ(answer["listedIn"][i].get<bool>(), listed.has_value())
          << step << ": " << queries[i];
      if (listed) row = listed;
    }
    // Listed somewhere in every step (the Archive, the Trash): the row is the listed one.
    ASSERT_TRUE(row.has_value()) << step;
    EXPECT_EQ(answer["summary"], *row) << step;
  }
  // A conflict is refused as vx_save_note refuses it, and changes nothing.
  const long long count = std::stoll(call("vx_change_count").json);
  // After four saves the note is at revision 5, so an expected revision of 1 is stale.
  const std::string stale =
      R"({"noteId":")" + id + R"(","expectedRevision":1,"title":"Gone","content":null})";
  Reply refused =
      call("vx_save_note_listed", R"({"payload":{"input":)" + stale + R"(,"queries":[]}})");
  Reply plain = call("vx_save_note", R"({"payload":)" + stale + "}");
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(refused.json, plain.json);
  // The refused saves must leave the count alone, or windows would reload their lists for nothing.
  EXPECT_EQ(std::stoll(call("vx_change_count").json), count);
  EXPECT_EQ(
      vx::Json::parse(call("vx_get_note", R"({"payload":{"id":")" + id + "\"}}").json)["title"],
      "Beta");
}

}  // namespace
}  // namespace vexalune::shell
