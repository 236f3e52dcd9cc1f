// The bridge as the sync engine's delegate, fed with events directly. The
// engine's server is never reached here.

#include <gtest/gtest.h>

#include <fstream>

#include "bridge_store.h"
#include "mirror_reference.h"
#include "test_support.h"

namespace vx::bridge {
namespace {

using cloud::CloudRecord;
using cloud::EngineEvent;
using cloud::PendingRecordChange;
using vx::testing::TempDir;

using Kind = EngineEvent::Kind;

std::vector<uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class DelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A resumed engine: no database save pending from a first start.
    std::ofstream(dir_.path() / kMirrorFileName)
        << R"({"records":{},"deleted":{},"token":0,"state":"{}"})";
    ASSERT_EQ(store_.start_with(dir_.path().string(), {"http://127.0.0.1:9", "alice", "pw"}), 0);
    engine_ = store_.engine();
    ASSERT_FALSE(engine_->has_pending_database_save());
  }

  void deliver(const EngineEvent& event) { store_.handle_event(event, *engine_); }

  EngineEvent fetched(std::vector<CloudRecord> records,
                      std::vector<cloud::RecordID> deletions = {}) {
    EngineEvent event;
    event.kind = Kind::FetchedRecordChanges;
    event.modifications = std::move(records);
    event.deletions = std::move(deletions);
    return event;
  }

  Mirror mirror() {
    return store_.inspect([](const Mirror& m, const std::string&) { return m; });
  }
  std::string error() {
    return store_.inspect([](const Mirror&, const std::string& e) { return e; });
  }
  std::vector<PendingRecordChange> pending() { return engine_->pending_record_changes(); }

  TempDir dir_;
  BridgeStore store_;
  std::shared_ptr<cloud::CouchSync> engine_;
};

CloudRecord note(const std::string& name, const std::string& title, int64_t updated,
                 const std::string& rev) {
  return CloudRecord{
      {"Note", name}, {{"id", name}, {"title", title}, {"updatedAt", updated}}, std::nullopt, rev};
}

std::string json_of(const std::string& name, const std::string& title, int64_t updated) {
  return Json({{"id", name}, {"title", title}, {"updatedAt", updated}}).dump();
}

TEST_F(DelegateTest, SignOutEmptiesRecordsAndKeepsTombstones) {
  store_.upsert("Note", json_of("a", "A", 1));
  store_.remove("Note", "b");
  int64_t token = mirror().token;
  for (auto change :
       {EngineEvent::AccountChange::SignOut, EngineEvent::AccountChange::SwitchAccounts}) {
    store_.upsert("Note", json_of("a", "A", 1));
    token = mirror().token;
    EngineEvent event;
    event.kind = Kind::AccountChange;
    event.account_change = change;
    deliver(event);
    Mirror m = mirror();
    EXPECT_TRUE(m.records.empty());
    EXPECT_EQ(m.token, token + 1);
    EXPECT_TRUE(m.deleted.contains("Note/b"));
  }
  EngineEvent sign_in;
  sign_in.kind = Kind::AccountChange;
  sign_in.account_change = EngineEvent::AccountChange::SignIn;
  token = mirror().token;
  deliver(sign_in);
  EXPECT_EQ(mirror().token, token);
}

TEST_F(DelegateTest, FetchedRecordsUnderTheConflictRule) {
  // No local entry: stored, tombstone gone, one step of the token.
  store_.remove("Note", "a");
  int64_t token = mirror().token;
  deliver(fetched({note("a", "server", 100, "1-s")}));
  Mirror m = mirror();
  EXPECT_EQ(m.records.at("Note/a").fields["title"], "server");
  EXPECT_FALSE(m.deleted.contains("Note/a"));
  EXPECT_EQ(m.token, token + 1);

  // The same system fields again: nothing, not even the token.
  deliver(fetched({note("a", "other", 200, "1-s")}));
  EXPECT_EQ(mirror().records.at("Note/a").fields["title"], "server");
  EXPECT_EQ(mirror().token, token + 1);

  // A pending local save that is newer keeps its fields and takes the revision.
  store_.upsert("Note", json_of("a", "local", 500));
  token = mirror().token;
  deliver(fetched({note("a", "server2", 400, "2-s")}));
  m = mirror();
  EXPECT_EQ(m.records.at("Note/a").fields["title"], "local");
  EXPECT_EQ(*m.records.at("Note/a").system_fields, bytes("2-s"));
  EXPECT_EQ(m.token, token);

  // Equal times: the server's record replaces the local one.
  deliver(fetched({note("a", "server3", 500, "3-s")}));
  EXPECT_EQ(mirror().records.at("Note/a").fields["title"], "server3");

  // Without a pending save the server wins even over a later local time.
  engine_->remove_pending_record_changes(pending());
  store_.upsert("Note", json_of("a", "local2", 900));
  engine_->remove_pending_record_changes(pending());
  deliver(fetched({note("a", "server4", 100, "4-s")}));
  EXPECT_EQ(mirror().records.at("Note/a").fields["title"], "server4");
}

TEST_F(DelegateTest, FetchedDeletionsLeaveTombstones) {
  store_.upsert("Note", json_of("x", "N", 1));
  store_.upsert("Folder", Json({{"id", "x"}, {"name", "F"}}).dump());
  int64_t token = mirror().token;
  deliver(fetched({}, {{"Note", "x"}, {"Note", "never-stored"}}));
  Mirror m = mirror();
  EXPECT_FALSE(m.records.contains("Note/x"));
  EXPECT_TRUE(m.records.contains("Folder/x"));  // another record of the same name
  EXPECT_EQ(m.deleted.at("Note/x"), token + 1);
  EXPECT_FALSE(m.deleted.contains("Note/never-stored"));
  EXPECT_EQ(m.token, token + 1);
}

TEST_F(DelegateTest, DeletedDatabaseQueuesEverythingAgain) {
  store_.upsert("Note", json_of("a", "A", 1));
  store_.upsert("Folder", Json({{"id", "f"}, {"name", "F"}}).dump());
  engine_->remove_pending_record_changes(pending());
  EngineEvent saved;
  saved.kind = Kind::SentRecordChanges;
  saved.saved_records = {note("a", "A", 1, "1-a")};
  deliver(saved);
  EXPECT_EQ(*mirror().records.at("Note/a").system_fields, bytes("1-a"));
  int64_t token = mirror().token;

  EngineEvent event;
  event.kind = Kind::FetchedDatabaseChanges;
  event.deleted_databases = {"Vexalune"};
  deliver(event);
  Mirror m = mirror();
  EXPECT_EQ(m.token, token);
  for (const auto& [key, record] : m.records) EXPECT_FALSE(record.system_fields) << key;
  EXPECT_TRUE(engine_->has_pending_database_save());
  EXPECT_EQ(pending().size(), 2u);
}

TEST_F(DelegateTest, FailedSaves) {
  store_.upsert("Note", json_of("a", "local", 500));
  engine_->remove_pending_record_changes(pending());
  EngineEvent saved;
  saved.kind = Kind::SentRecordChanges;
  saved.saved_records = {note("a", "local", 500, "1-a")};
  deliver(saved);

  auto failure = [](cloud::CloudFault code, std::optional<CloudRecord> server = std::nullopt) {
    EngineEvent event;
    event.kind = Kind::SentRecordChanges;
    event.failed_saves = {{note("a", "local", 500, "1-a"), code, "refused", std::move(server)}};
    return event;
  };
  // The server lost the record: save it again as new.
  deliver(failure(cloud::CloudFault::UnknownItem));
  EXPECT_FALSE(mirror().records.at("Note/a").system_fields);
  EXPECT_EQ(pending(),
            (std::vector<PendingRecordChange>{{PendingRecordChange::Kind::Save, {"Note", "a"}}}));
  engine_->remove_pending_record_changes(pending());

  // The database is missing as well.
  deliver(failure(cloud::CloudFault::DatabaseNotFound));
  EXPECT_TRUE(engine_->has_pending_database_save());
  EXPECT_EQ(pending().size(), 1u);
  engine_->remove_pending_record_changes(pending());

  // Changed on the server, to an older version: local wins over the server's revision.
  int64_t token = mirror().token;
  deliver(failure(cloud::CloudFault::ServerRecordChanged, note("a", "server-old", 100, "2-s")));
  Mirror m = mirror();
  EXPECT_EQ(m.records.at("Note/a").fields["title"], "local");
  EXPECT_EQ(*m.records.at("Note/a").system_fields, bytes("2-s"));
  EXPECT_EQ(pending().size(), 1u);
  EXPECT_EQ(m.token, token);
  engine_->remove_pending_record_changes(pending());

  // Changed on the server, to a newer version: stored, one token step, nothing queued.
  deliver(failure(cloud::CloudFault::ServerRecordChanged, note("a", "server-new", 900, "3-s")));
  m = mirror();
  EXPECT_EQ(m.records.at("Note/a").fields["title"], "server-new");
  EXPECT_EQ(m.token, token + 1);
  EXPECT_TRUE(pending().empty());

  // A change on the server whose version could not be read, or a half-sent
  // asset in its place: the version kept here goes out again, over the
  // half's revision when there is one.
  deliver(failure(cloud::CloudFault::ServerRecordChanged));
  EXPECT_EQ(pending().size(), 1u);
  engine_->remove_pending_record_changes(pending());
  CloudRecord half;
  half.id = {"Note", "a"};
  half.rev = "4-h";
  deliver(failure(cloud::CloudFault::ServerRecordChanged, half));
  m = mirror();
  EXPECT_EQ(m.records.at("Note/a").fields["title"], "server-new");
  EXPECT_EQ(*m.records.at("Note/a").system_fields, bytes("4-h"));
  EXPECT_EQ(m.token, token + 1);
  EXPECT_EQ(pending().size(), 1u);
  engine_->remove_pending_record_changes(pending());
  // Any other fault is left to the engine, which keeps the change and names
  // it among the record problems.
  deliver(failure(cloud::CloudFault::ServerRejected));
  EXPECT_EQ(error(), "");
}

TEST_F(DelegateTest, BatchTakesRecordsFromTheMirror) {
  store_.upsert("Note", json_of("a", "A", 1));
  store_.upsert("Note", json_of("gone", "G", 1));
  store_.remove("Folder", "f");
  // The record of a pending save disappears from the mirror (a sign-out).
  store_.inspect([](Mirror& m, const std::string&) { return m.records.erase("Note/gone"); });
  auto batch = store_.next_record_change_batch({}, *engine_);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->records_to_save.size(), 1u);
  EXPECT_EQ(batch->records_to_save[0].fields["title"], "A");
  EXPECT_EQ(batch->records_to_delete, (std::vector<cloud::RecordID>{{"Folder", "f"}}));
  EXPECT_EQ(pending().size(), 2u);  // the stale save left the list

  cloud::SendContext nothing{[](const PendingRecordChange&) { return false; }};
  EXPECT_FALSE(store_.next_record_change_batch(nothing, *engine_));
}

// A send's batches, each made from where the one before stopped looking:
// every pending change once, in the order made, none of those the send
// leaves out, and a change made again meanwhile in a later batch.
TEST_F(DelegateTest, BatchesInTurnTakeEachPendingChangeOnce) {
  constexpr int kNotes = 450;
  for (int i = 0; i < kNotes; ++i) {
    ASSERT_EQ(store_.upsert("Note", json_of("n" + std::to_string(i), "T", i)), 0);
  }
  ASSERT_EQ(store_.remove("Folder", "f"), 0);
  // Left out of this send: every tenth note, and one whose record is gone.
  store_.inspect([](Mirror& m, const std::string&) { return m.records.erase("Note/n5"); });
  auto left_out = [](const PendingRecordChange& c) {
    return c.id.name.size() > 1 && c.id.name.back() == '0';
  };
  cloud::SendContext context{[&](const PendingRecordChange& c) { return !left_out(c); }};
  std::vector<std::string> sent;
  std::vector<std::size_t> sizes;
  bool remade = false;
  while (auto batch = store_.next_record_change_batch(context, *engine_)) {
    ASSERT_LT(sizes.size(), 5u) << "the batches do not go on from each other";
    EXPECT_GT(batch->looked_through, context.after);
    ASSERT_EQ(batch->changes.size(),
              batch->records_to_save.size() + batch->records_to_delete.size());
    sizes.push_back(batch->changes.size());
    for (const cloud::QueuedChange& c : batch->changes) {
      EXPECT_GT(c.generation, context.after);
      EXPECT_LE(c.generation, batch->looked_through);
      sent.push_back(c.change.id.name);
    }
    context.after = batch->looked_through;
    if (!remade) {
      // Saved again while the send goes on: it comes once more, at the end.
      ASSERT_EQ(store_.upsert("Note", json_of("n1", "T2", 9000)), 0);
      remade = true;
    }
  }
  std::vector<std::string> expected;
  for (int i = 0; i < kNotes; ++i) {
    std::string name = "n" + std::to_string(i);
    if (i != 5 && !left_out({PendingRecordChange::Kind::Save, {"Note", name}})) {
      expected.push_back(name);
    }
  }
  expected.push_back("f");
  expected.push_back("n1");
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, expected.size() - 400}));
  // The gone record's save left the list; the others wait to be sent.
  EXPECT_EQ(pending().size(), static_cast<std::size_t>(kNotes));
}

TEST_F(DelegateTest, EveryEventRewritesTheMirror) {
  std::filesystem::path file = dir_.path() / kMirrorFileName;
  for (Kind kind : {Kind::StateUpdate, Kind::AccountChange, Kind::FetchedDatabaseChanges,
                    Kind::FetchedRecordChanges, Kind::SentRecordChanges}) {
    ASSERT_TRUE(store_.flush());
    std::filesystem::remove(file);
    ASSERT_TRUE(store_.flush());
    ASSERT_FALSE(std::filesystem::exists(file)) << "nothing changed, nothing written";
    EngineEvent event;
    event.kind = kind;
    event.account_change = EngineEvent::AccountChange::SignIn;
    event.state = "{\"n\":1}";
    deliver(event);
    EXPECT_TRUE(store_.flush());
    EXPECT_TRUE(std::filesystem::exists(file)) << static_cast<int>(kind);
  }
  EXPECT_EQ(*mirror().state, "{\"n\":1}");
}

TEST_F(DelegateTest, ABatchOfChangesIsOneRewrite) {
  std::filesystem::path file = dir_.path() / kMirrorFileName;
  int writes = store_.mirror_writes();
  constexpr int kBatch = 300;
  for (int i = 0; i < kBatch; ++i) {
    ASSERT_EQ(store_.upsert("Note", json_of("n" + std::to_string(i), "T", i)), 0);
  }
  ASSERT_EQ(store_.remove("Note", "n0"), 0);
  EXPECT_EQ(store_.mirror_writes(), writes);
  ASSERT_TRUE(store_.flush());
  EXPECT_EQ(store_.mirror_writes(), writes + 1);
  ASSERT_TRUE(store_.flush());
  EXPECT_EQ(store_.mirror_writes(), writes + 1);

  // The file holds the whole batch, and the engine's queue of it.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<Mirror> written = decode_mirror(text);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->records.size(), static_cast<std::size_t>(kBatch - 1));
  EXPECT_EQ(written->token, kBatch + 1);
  EXPECT_EQ(written->deleted.at("Note/n0"), kBatch + 1);
  cloud::CouchSync resumed(nullptr, "Vexalune", written->state, store_, dir_.path());
  EXPECT_EQ(resumed.pending_record_changes().size(), static_cast<std::size_t>(kBatch));
}

TEST_F(DelegateTest, AStateWrittenByAnOlderVersionStillLoads) {
  // Older versions named the database the zone.
  cloud::CouchSync resumed(nullptr, "Vexalune",
                           R"({"user":"alice","epoch":"e1","zoneKnown":true,"since":"7-x",)"
                           R"("zoneSavePending":true,"pending":[],"skipped":[]})",
                           store_, dir_.path());
  EXPECT_TRUE(resumed.has_pending_database_save());
  // Reported with the next change.
  resumed.add_pending_record_changes({{PendingRecordChange::Kind::Save, {"Note", "n1"}}}, true);
  std::optional<std::string> state = mirror().state;
  ASSERT_TRUE(state);
  Json written = Json::parse(*state);
  EXPECT_EQ(written["databaseKnown"], true);
  EXPECT_EQ(written["databaseSavePending"], true);
  EXPECT_EQ(written["since"], "7-x");
  EXPECT_FALSE(written.contains("zoneKnown"));
}

// After each kind of change the file the store writes from its kept record
// texts is, byte for byte, the text of its whole mirror as one JSON value.
TEST_F(DelegateTest, TheFileAfterEachChangeIsTheWholeMirrorsText) {
  const std::filesystem::path file = dir_.path() / kMirrorFileName;
  const std::filesystem::path asset = dir_.path() / "picture.png";
  std::ofstream(asset, std::ios::binary) << "png bytes";
  auto expect_file_is_mirror = [&](const char* after) {
    SCOPED_TRACE(after);
    ASSERT_TRUE(store_.flush());
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Mirror m = mirror();
    EXPECT_EQ(text, testing::mirror_text_as_one_value(m));
    std::optional<Mirror> read = decode_mirror(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->token, m.token);
    EXPECT_EQ(read->deleted, m.deleted);
    ASSERT_EQ(read->records.size(), m.records.size());
    for (const auto& [key, r] : m.records) {
      const StoredRecord& back = read->records.at(key);
      EXPECT_EQ(back.fields, r.fields) << key;
      EXPECT_EQ(back.system_fields, r.system_fields) << key;
      EXPECT_EQ(back.updated_at, r.updated_at) << key;
    }
  };
  auto sent = [&](std::vector<CloudRecord> saved, std::vector<cloud::FailedSave> failed = {}) {
    EngineEvent event;
    event.kind = Kind::SentRecordChanges;
    event.saved_records = std::move(saved);
    event.failed_saves = std::move(failed);
    deliver(event);
  };

  ASSERT_EQ(store_.upsert("Folder", Json({{"id", "f1"}, {"name", "Caf\xc3\xa9 \"1\""}}).dump()), 0);
  ASSERT_EQ(store_.upsert("Note", json_of("n1", "line\nbreak \\ \x01", 10)), 0);
  ASSERT_EQ(store_.upsert("Attachment", Json({{"id", "a1"}, {"assetPath", asset.string()}}).dump()),
            0);
  expect_file_is_mirror("local upserts of each type");

  sent({note("n1", "line", 10, "1-n"),
        CloudRecord{{"Folder", "f1"}, {{"id", "f1"}}, std::nullopt, "1-f"}});
  expect_file_is_mirror("the server's revisions");

  deliver(fetched({note("n2", "remote", 20, "1-r"), note("n1", "remote edit", 30, "2-n")}));
  expect_file_is_mirror("fetched records, new and replacing");

  engine_->remove_pending_record_changes(pending());
  sent({}, {{CloudRecord{{"Folder", "f1"}, {}, std::nullopt, "1-f"}, cloud::CloudFault::UnknownItem,
             "gone", std::nullopt}});
  expect_file_is_mirror("a save the server no longer knows");

  ASSERT_EQ(store_.upsert("Note", json_of("n2", "newer local", 900)), 0);
  sent({}, {{note("n2", "newer local", 900, "1-r"), cloud::CloudFault::ServerRecordChanged,
             "changed", note("n2", "older server", 25, "2-r")}});
  expect_file_is_mirror("a conflict that local wins");

  ASSERT_EQ(store_.remove("Note", "n2"), 0);
  deliver(fetched({}, {{"Attachment", "a1"}}));
  expect_file_is_mirror("local and fetched deletions");

  EngineEvent state;
  state.kind = Kind::StateUpdate;
  state.state = R"({"pending":[{"name":"n\"1"}]})";
  deliver(state);
  expect_file_is_mirror("the engine's state");

  EngineEvent database;
  database.kind = Kind::FetchedDatabaseChanges;
  database.deleted_databases = {"Vexalune"};
  deliver(database);
  expect_file_is_mirror("the database deleted on the server");

  // A later start reads the file without kept texts and writes the same.
  BridgeStore again;
  ASSERT_EQ(again.start_with(dir_.path().string(), {"http://127.0.0.1:9", "alice", "pw"}), 0);
  ASSERT_EQ(store_.upsert("Note", json_of("n3", "after restart", 40)), 0);
  ASSERT_EQ(again.upsert("Note", json_of("n3", "after restart", 40)), 0);
  ASSERT_TRUE(again.flush());
  Mirror resumed = again.inspect([](const Mirror& m, const std::string&) { return m; });
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, testing::mirror_text_as_one_value(resumed));
  EXPECT_EQ(resumed.records.size(), mirror().records.size());

  EngineEvent sign_out;
  sign_out.kind = Kind::AccountChange;
  sign_out.account_change = EngineEvent::AccountChange::SignOut;
  deliver(sign_out);
  expect_file_is_mirror("a sign-out");
}

TEST_F(DelegateTest, TokenMovesEvenWhenTheFileCannotBeWritten) {
  std::filesystem::path file = dir_.path() / kMirrorFileName;
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "blocker");
  int64_t token = mirror().token;
  EXPECT_EQ(store_.upsert("Note", json_of("a", "A", 1)), 0);
  EXPECT_EQ(store_.remove("Note", "a"), 0);
  EXPECT_FALSE(store_.flush());
  EXPECT_EQ(error().rfind("local save: ", 0), 0u);
  Mirror m = mirror();
  EXPECT_EQ(m.token, token + 2);
  EXPECT_EQ(m.deleted.at("Note/a"), token + 2);
  // Both changes are queued all the same; the deletion replaced the save.
  EXPECT_EQ(pending(),
            (std::vector<PendingRecordChange>{{PendingRecordChange::Kind::Delete, {"Note", "a"}}}));
  // The changes wait in memory for the next write.
  std::filesystem::remove_all(file);
  EXPECT_TRUE(store_.flush());
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(decode_mirror(text));
  EXPECT_EQ(decode_mirror(text)->token, token + 2);
}

TEST_F(DelegateTest, UpsertKeepsSystemFieldsAndResumes) {
  store_.upsert("Note", json_of("a", "A", 1));
  EngineEvent saved;
  saved.kind = Kind::SentRecordChanges;
  saved.saved_records = {note("a", "A", 1, "1-a")};
  deliver(saved);
  store_.upsert("Note", json_of("a", "A2", 2000));
  Mirror m = mirror();
  EXPECT_EQ(*m.records.at("Note/a").system_fields, bytes("1-a"));
  EXPECT_DOUBLE_EQ(m.records.at("Note/a").updated_at, 2.0 - 978307200.0);
  m.database_token = bytes("token");
  store_.inspect([&](Mirror& live, const std::string&) {
    live.database_token = m.database_token;
    return 0;
  });
  store_.upsert("Note", json_of("b", "B", 1));
  ASSERT_TRUE(store_.flush());  // writes the database token too

  // A later start resumes from the file: records, state and database token.
  BridgeStore again;
  ASSERT_EQ(again.start_with(dir_.path().string(), {"http://127.0.0.1:9", "alice", "pw"}), 0);
  Mirror resumed = again.inspect([](const Mirror& r, const std::string&) { return r; });
  EXPECT_EQ(resumed.records.size(), 2u);
  EXPECT_EQ(resumed.token, mirror().token);
  EXPECT_EQ(*resumed.database_token, bytes("token"));
  EXPECT_TRUE(resumed.state);
  auto resumed_pending = again.engine()->pending_record_changes();
  EXPECT_EQ(resumed_pending.size(), 2u);
  EXPECT_FALSE(again.engine()->has_pending_database_save());
}

TEST(DelegateAloneTest, AssetWithoutDirectoryIsNotStored) {
  BridgeStore store;
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  cloud::CouchSync engine(nullptr, "Vexalune", std::nullopt, store, dir.path());
  EngineEvent event;
  event.kind = Kind::FetchedRecordChanges;
  event.modifications = {
      CloudRecord{{"Attachment", "a1"}, {{"id", "a1"}}, dir.path() / "file", "1-a"}};
  store.handle_event(event, engine);
  store.inspect([](const Mirror& m, const std::string& e) {
    EXPECT_TRUE(m.records.empty());
    EXPECT_EQ(e, "asset copy: app support dir missing");
    return 0;
  });
}

}  // namespace
}  // namespace vx::bridge
