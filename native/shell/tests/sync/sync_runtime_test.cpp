/*
 * Runs the real sync thread against a fake bridge and a temporary data directory, then checks the
 * status events, the bridge calls and the files left behind. A test prepares the library and the
 * fake, starts the thread, waits for a number of status events and stops the thread before it
 * reads final counts. A cycle that gets as far as fetching reports "syncing" and then its outcome,
 * which is why many tests wait for 2, 4 or 6 events. The fake bridge is shared by the tests, so
 * the fixture resets it before each one.
 */
#include "sync_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "app_state.h"
#include "fake_bridge.h"
#include "temp_dir.h"
#include "test_support.h"
#include "vxck.h"

namespace vexalune::shell {
namespace {

using sync::testing::fake_bridge;
using vx::testing::ok;

constexpr std::int64_t kSeedTime = 1700000000000;

// An application handle whose events can be awaited from the test thread.
class EventApp : public AppHandle {
 public:
  StateRegistry& states() override { return states_; }
  // Called from the sync thread while the test thread reads the list, hence the mutex. The event
  // name is copied because a string_view does not own its text.
  bool emit_all(std::string_view event, const std::string& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(event), payload);
    }
    cv_.notify_all();
    return true;
  }
  // The target is ignored, so an event for one window is recorded like one for all.
  bool emit_to(std::string_view, std::string_view event, const std::string& payload) override {
    return emit_all(event, payload);
  }
  // The task runs at once on the calling thread, so whatever it emits is recorded before this
  // returns.
  void run_on_main(std::function<void()> task) override { task(); }
  void spawn(std::function<void()> task) override { task(); }

  // Waits until `n` status events arrived; the events so far.
  std::vector<std::pair<std::string, std::string>> await_status(std::size_t n) {
    std::unique_lock lock(mutex_);
    // After 20 seconds the wait gives up without a failure of its own and the caller gets what has
    // arrived, so tests check the size. Only status events count towards n, but the returned list
    // holds the others too.
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return status_count() >= n; });
    return events_;
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // Takes no lock itself: the caller must hold mutex_, as the wait predicate does. Each comparison
  // adds 0 or 1.
  std::size_t status_count() const {
    std::size_t n = 0;
    for (const auto& e : events_) n += e.first == "vexalune:sync-status";
    return n;
  }

  StateRegistry states_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

vx::Json payload(const std::pair<std::string, std::string>& e) {
  return vx::Json::parse(e.second);
}

// The sync thread of one test, on its own data directory.
class RuntimeTest : public ::testing::Test {
 protected:
  // Both states must be managed before the thread starts, because it works on the same app. The
  // library is still closed at this point; tests that need it call open_library().
  void SetUp() override {
    fake_bridge().reset();
    app.states().manage<AppState>(dir.path("vexalune.db"), dir.path("attachments"));
    app.states().manage<SyncState>();
  }
  // Runs even when an ASSERT left the test early. Without the join, destroying a running
  // std::thread would terminate the whole test program.
  void TearDown() override { stop(); }

  // Takes db_mutex because some tests call this from a fetch hook, while the sync thread is
  // running. A failed ASSERT here leaves only this function, not the test that called it.
  void open_library() {
    AppState& s = *app.states().try_get<AppState>();
    std::lock_guard lock(s.db_mutex);
    auto db = vx::Database::open(s.db_path, s.attachments_dir);
    ASSERT_TRUE(db.ok());
    s.db.emplace(std::move(db).value());
    ok(s.db->seed_if_new(kSeedTime));
  }

  // Starts the thread function directly, so its sender and thread belong to the fixture and not to
  // SyncState. The thread refers to app by reference and must be joined before app goes.
  void run() {
    auto channel = std::make_shared<WakeChannel>();
    sender.emplace(channel);
    thread = std::thread(sync_runtime::run_thread, std::ref(app), channel,
                         std::filesystem::path(dir.path("")), 600000);
  }
  // Drops the sender: the thread ends at its next wait.
  void stop() {
    // The sender has to go before the join, or the thread could wait on for a wake-up while this
    // waits for the thread. The joinable check lets stop() run twice, or after a test has joined
    // by itself.
    sender.reset();
    if (thread.joinable()) thread.join();
  }

  SyncStatus status() { return current_sync_status(*app.states().try_get<SyncState>()); }

  // Members are destroyed in reverse order, so the directory outlasts the app and the database
  // opened inside it.
  test::TempDir dir;
  EventApp app;
  std::optional<WakeSender> sender;
  std::thread thread;
};

// The account is checked before "syncing" is reported, so this cycle gives a single event. The
// bridge was initialised, so it is still shut down once.
TEST_F(RuntimeTest, NoAccountGivesOneErrorEventAndNoFetch) {
  fake_bridge().account_word = "noAccount";
  fake_bridge().account_note = "No account on the sync server";
  run();
  auto events = app.await_status(1);
  stop();
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(payload(events[0])["state"], "error");
  EXPECT_EQ(payload(events[0])["detail"], "No account on the sync server");
  EXPECT_EQ(fake_bridge().fetch_calls, 0);
  EXPECT_EQ(fake_bridge().shutdown_calls, 1);
}

TEST_F(RuntimeTest, ACycleBeforeTheLibraryIsOpenStaysSyncing) {
  // The library opens while the second cycle fetches: the first one has
  // found it closed by then.
  int fetches = 0;
  fake_bridge().on_fetch = [&] {
    if (++fetches == 2) open_library();
  };
  run();
  app.await_status(1);
  sender->send();
  // The cycle with the closed library reports only "syncing"; the second adds "syncing" and "ok",
  // which makes three.
  auto events = app.await_status(3);
  stop();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(payload(events[0])["state"], "syncing");
  EXPECT_EQ(payload(events[1])["state"], "syncing");
  // The success time is not known beforehand, so it is taken from the current status; the rest is
  // compared as written.
  EXPECT_EQ(payload(events[2]), vx::Json::parse(R"({"state":"ok","detail":"","lastSuccessAt":)" +
                                                std::to_string(status().last_success_at.value()) +
                                                R"(,"pushed":0,"applied":0})"));
  EXPECT_TRUE(std::filesystem::exists(dir.path("sync-shadow.json")));
}

// The hook holds the first fetch until release is set, so all five nudges fall into a running
// cycle. They collapse into one wake-up: two fetches in total, not six.
TEST_F(RuntimeTest, NudgesDuringACycleGiveExactlyOneMoreCycle) {
  open_library();
  std::mutex m;
  std::condition_variable cv;
  bool in_fetch = false, release = false;
  fake_bridge().on_fetch = [&] {
    std::unique_lock lock(m);
    if (release) return;
    in_fetch = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  run();
  {
    std::unique_lock lock(m);
    // Without this wait the nudges could arrive before the cycle began, and the number of fetches
    // would depend on timing.
    cv.wait(lock, [&] { return in_fetch; });
  }
  for (int i = 0; i < 5; ++i) sender->send();
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  app.await_status(4);  // syncing, ok, syncing, ok
  stop();
  EXPECT_EQ(fake_bridge().fetch_calls, 2);
  EXPECT_EQ(app.events().size(), 4u);
}

TEST_F(RuntimeTest, ErrorsThenSyncingKeepsTheOldDetailAndLibraryChangedComesFirst) {
  open_library();
  // Only the first fetch fails, so the second cycle can bring in the remote folder. That gives
  // four status events plus one library-changed, five in all.
  fake_bridge().failing_fetches = 1;
  fake_bridge().put_remote("Folder", "remote",
                           R"({"id":"remote","name":"From afar","updatedAt":5,"createdAt":5})");
  run();
  auto events = app.await_status(2);
  ASSERT_EQ(events.size(), 2u);
  const std::string detail =
      "fetch: vxck_fetch_changed_json: CloudKit refresh timed out after 30 s";
  EXPECT_EQ(payload(events[1])["state"], "error");
  EXPECT_EQ(payload(events[1])["detail"], detail);
  EXPECT_TRUE(payload(events[1])["lastSuccessAt"].is_null());
  sender->send();
  events = app.await_status(4);
  stop();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(payload(events[2])["state"], "syncing");
  // A new cycle repeats the last detail while it runs, so the reason for the failure stays visible
  // until there is a new outcome.
  EXPECT_EQ(payload(events[2])["detail"], detail);
  EXPECT_EQ(events[3], (std::pair<std::string, std::string>{"vexalune:library-changed", "null"}));
  EXPECT_EQ(payload(events[4])["state"], "ok");
  EXPECT_EQ(payload(events[4])["applied"], 1);
}

// The bridge's exchange still going on in the background (a large first
// upload) is no error: the pass sends what it can and the status stays
// "syncing" until a cycle ends with it done.
TEST_F(RuntimeTest, AnExchangeStillRunningKeepsTheStatusSyncing) {
  open_library();
  // No lock is needed for the database here, since the sync thread has not started yet.
  ok(app.states().try_get<AppState>()->db->create_folder("Local", std::nullopt, 10));
  fake_bridge().failing_fetches = 1;
  // The fetch fails just as in the timeout case, but this text marks it as unfinished work. The
  // pass still pushes the local folder, yet no success time is set.
  fake_bridge().fetch_error = VXCK_STILL_RUNNING_TEXT;
  run();
  auto events = app.await_status(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events[1])["state"], "syncing");
  EXPECT_EQ(payload(events[1])["detail"], VXCK_STILL_RUNNING_TEXT);
  EXPECT_EQ(payload(events[1])["pushed"], 1);
  EXPECT_TRUE(payload(events[1])["lastSuccessAt"].is_null());
  sender->send();
  events = app.await_status(4);
  stop();
  EXPECT_EQ(payload(events.back())["state"], "ok");
}

// "ok" only once this machine has nothing left to send and nothing waiting
// for a part; until then "syncing" with what it waits for, or "error" with
// why the send stopped.
TEST_F(RuntimeTest, OkOnlyWhenNothingIsLeftUnsentOrWaiting) {
  open_library();
  ok(app.states().try_get<AppState>()->db->create_folder("Local", std::nullopt, 10));
  fake_bridge().unsent = 1;
  run();
  auto events = app.await_status(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events[1])["state"], "syncing");
  EXPECT_EQ(payload(events[1])["detail"], "1 change waits to be sent to the sync server");
  EXPECT_TRUE(payload(events[1])["lastSuccessAt"].is_null());
  EXPECT_EQ(fake_bridge().send_wait_calls, 1);

  {
    // The sync thread is alive from here on, so the fake's fields are changed under its mutex.
    std::lock_guard lock(fake_bridge().mutex);
    fake_bridge().unsent = 2;
    fake_bridge().unsent_reason = "sync server unreachable";
  }
  sender->send();
  events = app.await_status(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(payload(events[3])["state"], "error");
  EXPECT_EQ(payload(events[3])["detail"],
            "2 changes wait to be sent to the sync server: sync server unreachable");

  // A note whose picture has not arrived waits for it.
  {
    std::lock_guard lock(fake_bridge().mutex);
    // The reason from the previous step stays set, but with nothing unsent it no longer makes the
    // status an error.
    fake_bridge().unsent = 0;
  }
  // The content and the attachment list are JSON kept as strings inside the record, hence the
  // escaped quotes.
  const std::string note =
      R"({"id":"n1","folderId":"inbox","title":"T","updatedAt":5,"createdAt":5,)"
      R"("contentJson":"{\"type\":\"doc\",\"content\":[]}","attachmentIds":"[\"p1\"]"})";
  fake_bridge().put_remote("Note", "n1", note);
  sender->send();
  events = app.await_status(6);
  // Events other than statuses may be among these, so the total has only a lower bound and the
  // last event is the one checked.
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(payload(events.back())["state"], "syncing");
  EXPECT_EQ(payload(events.back())["detail"],
            "1 note waits for attachments or folders that have not arrived from the sync server "
            "yet");

  const std::string picture = dir.path("picture.png");
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // record points to it.
  std::ofstream(picture) << "png";
  fake_bridge().put_remote("Attachment", "p1",
                           R"({"id":"p1","assetPath":")" + picture + R"(","createdAt":5})");
  sender->send();
  events = app.await_status(8);
  stop();
  EXPECT_EQ(payload(events.back())["state"], "ok");
  EXPECT_EQ(ok(app.states().try_get<AppState>()->db->note_attachment_ids("n1")),
            std::vector<std::string>{"p1"});
}

TEST_F(RuntimeTest, APoisonedDatabaseLockIsReportedAndTheShadowLeftAlone) {
  open_library();
  // Set before the thread starts, so that its first cycle already meets the poisoned lock.
  app.states().try_get<AppState>()->poisoned = true;
  run();
  auto events = app.await_status(2);
  stop();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events[1])["state"], "error");
  EXPECT_EQ(payload(events[1])["detail"], "database lock poisoned");
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json")));
}

TEST_F(RuntimeTest, AMirrorThatCannotBeWrittenKeepsTheShadowBack) {
  // The shadow on the disk must not count as sent what the bridge's file
  // does not hold.
  open_library();
  ok(app.states().try_get<AppState>()->db->create_folder("Local", std::nullopt, 10));
  fake_bridge().flush_error = "local save: disk full";
  run();
  auto events = app.await_status(2);
  stop();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events[1])["state"], "error");
  EXPECT_EQ(payload(events[1])["detail"], "vxck_flush: local save: disk full");
  // The count covers records handed to the bridge, so it is 1 although the flush afterwards
  // failed.
  EXPECT_EQ(payload(events[1])["pushed"], 1);
  EXPECT_EQ(fake_bridge().flush_calls, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json")));
}

// A store command asks for the library during the first upsert and notes how many records had been
// sent when it got in. The hook returns only once the command is counted as a waiter, so the pass
// cannot miss it.
TEST_F(RuntimeTest, AStoreCommandThatWaitsDuringAPassGetsInBeforeItsNextRecord) {
  open_library();
  AppState& s = *app.states().try_get<AppState>();
  for (int i = 0; i < 20; ++i) {
    ok(s.db->create_note("inbox", "N" + std::to_string(i), vx::Json::parse(R"({"type":"doc"})"),
                         10 + i));
  }
  std::thread command;
  std::atomic<std::size_t> sent_when_in{0};
  int calls = 0;
  fake_bridge().on_upsert = [&] {
    // Only the first upsert starts a command: assigning to a std::thread that is still joinable
    // would terminate the program.
    if (++calls != 1) return;
    // The pass holds the library while it sends: a command asks for it now.
    command = std::thread([&] {
      std::unique_lock lock = s.lock_library();
      std::lock_guard bridge(fake_bridge().mutex);
      sent_when_in = fake_bridge().upserts.size();
    });
    while (s.library_waiters.load() == 0) std::this_thread::yield();
  };
  run();
  auto events = app.await_status(2);
  stop();
  command.join();
  ASSERT_EQ(payload(events[1])["state"], "ok");
  EXPECT_EQ(fake_bridge().upserts.size(), 21u);  // the Inbox and the notes
  // One or two records may have gone out by then, out of 21. A pass that kept the library to its
  // end would give 21.
  EXPECT_GE(sent_when_in.load(), 1u);
  EXPECT_LT(sent_when_in.load(), 3u);
}

TEST_F(RuntimeTest, AnUnreadableShadowSwitchesSyncOff) {
  // This is valid JSON but not accepted as a shadow, so the thread must refuse it and end.
  test::TempDir::write_to(dir.path("sync-shadow.json"), R"({"token":"7"})");
  run();
  // The sender is still held here, so the join returns only if the thread ends without being told
  // to.
  thread.join();  // ends by itself
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(payload(events[0])["state"], "off");
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the parser's own wording open.
  EXPECT_EQ(payload(events[0])["detail"].get<std::string>().rfind(
                "sync state " + dir.path("sync-shadow.json") + " is unreadable: ", 0),
            0u);
  EXPECT_EQ(fake_bridge().shutdown_calls, 1);
  request_sync_now(*app.states().try_get<SyncState>());  // no sender: nothing happens
}

// A bridge whose initialisation failed must not be shut down, unlike the unreadable shadow above,
// where it had already been initialised.
TEST_F(RuntimeTest, WithoutTheEntitlementSyncIsOffAndTheBridgeNotShutDown) {
  fake_bridge().init_rc = 3;
  fake_bridge().init_error = "no sync server is configured";
  run();
  thread.join();
  EXPECT_EQ(status().state, "off");
  EXPECT_EQ(status().detail, "vxck_init: no sync server is configured");
  EXPECT_EQ(fake_bridge().shutdown_calls, 0);
}

// Goes through start() and stop(), so the thread lives in SyncState and the fixture's own sender
// and thread stay empty.
TEST_F(RuntimeTest, StopEndsACycleThatWaitsForTheServerWhichStillSavesThenShutsTheBridgeDown) {
  open_library();
  ok(app.states().try_get<AppState>()->db->create_folder("Local", std::nullopt, 10));
  std::mutex mutex;
  std::condition_variable changed;
  bool fetching = false;
  bool interrupted = false;
  fake_bridge().on_fetch = [&] {
    {
      std::lock_guard lock(mutex);
      fetching = true;
    }
    changed.notify_all();
    // As the bridge waits for a server that never answers.
    const bool came = fake_bridge().wait_for_interrupt(std::chrono::seconds(60));
    std::lock_guard lock(mutex);
    interrupted = came;
  };
  ASSERT_EQ(sync_runtime::start(app, dir.path("")), "");
  {
    // Stopping only after the fetch has begun makes sure that the interrupt meets a cycle that is
    // really waiting.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return fetching; }));
  }
  sync_runtime::stop(app);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(interrupted);
  }
  // The thread has been joined by now, so the checks below can read the fake without its mutex.
  EXPECT_FALSE(app.states().try_get<SyncState>()->thread.joinable());
  // The cycle went on to its end: the new folder was pushed, the mirror
  // written before the shadow, and only then was the bridge shut down.
  EXPECT_FALSE(fake_bridge().upserts.empty());
  EXPECT_EQ(fake_bridge().flush_calls, 1);
  EXPECT_TRUE(std::filesystem::exists(dir.path("sync-shadow.json")));
  EXPECT_EQ(fake_bridge().shutdown_calls, 1);
  // A second stop finds nothing to do.
  sync_runtime::stop(app);
}

// A library that may not be written, closed; its file made read-only.
void read_only_library(const std::filesystem::path& file, const std::filesystem::path& files) {
  {
    auto db = vx::Database::open(file, files);
    ASSERT_TRUE(db.ok());
    ok(db.value().seed_if_new(kSeedTime));
  }
  // This replaces the permissions, leaving the owner read access only. The inner block has closed
  // the database by then.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
}

// The library is never opened here; the file's permissions are enough to refuse. Such a cycle
// gives one error event without "syncing" before it, so two events mean two cycles.
TEST_F(RuntimeTest, AReadOnlyLibraryTakesNothingAndTheStatusSaysWhy) {
  read_only_library(dir.path("vexalune.db"), dir.path("attachments"));
  const std::string detail = "This library is read-only: the file \"" + dir.path("vexalune.db") +
                             "\" is read-only. Sync cannot bring changes into it.";
  run();
  auto events = app.await_status(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(payload(events[0])["state"], "error");
  EXPECT_EQ(payload(events[0])["detail"], detail);
  // Sync Now says it again; nothing is asked of the server or written.
  sender->send();
  events = app.await_status(2);
  stop();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events[1])["detail"], detail);
  EXPECT_EQ(status().last_success_at, std::nullopt);
  EXPECT_EQ(fake_bridge().account_calls, 0);
  EXPECT_EQ(fake_bridge().fetch_calls, 0);
  EXPECT_EQ(fake_bridge().flush_calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json")));
  std::filesystem::permissions(dir.path("vexalune.db"), std::filesystem::perms::owner_all);
}

// With both problems present the missing server wins: the state is "off", not the read-only error.
TEST_F(RuntimeTest, AReadOnlyLibraryWithoutAServerLeavesSyncOff) {
  read_only_library(dir.path("vexalune.db"), dir.path("attachments"));
  fake_bridge().init_rc = 3;
  fake_bridge().init_error = "no sync server is configured";
  run();
  thread.join();
  EXPECT_EQ(status().state, "off");
  EXPECT_EQ(status().detail, "vxck_init: no sync server is configured");
  std::filesystem::permissions(dir.path("vexalune.db"), std::filesystem::perms::owner_all);
}

TEST_F(RuntimeTest, ALibraryOpenedReadOnlyDuringACycleIsNotSynced) {
  // Writable when the thread starts, opened for reading while it fetches.
  {
    auto db = vx::Database::open(dir.path("vexalune.db"), dir.path("attachments"));
    ASSERT_TRUE(db.ok());
    ok(db.value().seed_if_new(kSeedTime));
  }
  fake_bridge().on_fetch = [&] {
    // Search permission stays, so files in the folder can still be reached; only writing is taken
    // away. It must happen before open_library(), which then opens the library as read-only.
    std::filesystem::permissions(dir.path("attachments"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
    open_library();
  };
  run();
  auto events = app.await_status(2);
  stop();
  // Entries of a folder without write permission cannot be removed, so it is given back before the
  // directory is cleaned up.
  std::filesystem::permissions(dir.path("attachments"), std::filesystem::perms::owner_all);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(payload(events[0])["state"], "syncing");
  EXPECT_EQ(payload(events[1])["state"], "error");
  EXPECT_EQ(payload(events[1])["detail"],
            "This library is read-only: the folder \"" + dir.path("attachments") +
                "\" is read-only. Sync cannot bring changes into it.");
  EXPECT_TRUE(fake_bridge().upserts.empty());
  EXPECT_EQ(fake_bridge().flush_calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path("sync-shadow.json")));
}

TEST(SyncRuntimeStart, WithoutSyncStateIsAFatalStop) {
  EventApp app;
  // The statement runs in a child process, so its exit with code 101 does not end the test run.
  EXPECT_EXIT(sync_runtime::start(app, "/tmp"), ::testing::ExitedWithCode(101),
              "state not managed: SyncState");
}

TEST(SyncRuntimeStart, StatusBeforeTheFirstReport) {
  SyncState state;
  EXPECT_EQ(sync_status_json(current_sync_status(state)),
            R"({"state":"","detail":"","lastSuccessAt":null,"pushed":0,"applied":0})");
}

}  // namespace
}  // namespace vexalune::shell
