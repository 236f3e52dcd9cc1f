/*
 * Exercises command dispatch against a real serial queue, checking the order in which replies
 * arrive. Dispatch hands store work to the application, which posts it to its queue, and each
 * command's responder appends a named reply to a shared, mutex-guarded list that the tests wait
 * on. One test holds the queue with a blocked command to see what may overtake it; the other runs
 * the full command table on a temporary database.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "command_table.h"
#include "fake_app.h"
#include "store_commands.h"
#include "sync_state.h"
#include "vx/serial_queue.h"

namespace vexalune::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An application whose store commands run on a real store worker; replies
// are collected in the order they come.
class WorkerApp : public FakeApp {
 public:
  void run_in_store_order(std::function<void()> task) override { queue.post(std::move(task)); }

  // The responder keeps a pointer to this object, so the application must outlive each pending
  // reply. It locks because replies may come from the queue's thread as well as the test's.
  Responder recorder(std::string name) {
    return [this, name](Reply r) {
      std::lock_guard lock(mutex);
      replies.emplace_back(name, std::move(r));
      changed.notify_all();
    };
  }
  // The count is a total since construction, not a number of new replies. Replies already recorded
  // satisfy it at once, and false means 20 seconds passed without reaching it.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return replies.size() >= count; });
  }
  std::size_t reply_count() {
    std::lock_guard lock(mutex);
    return replies.size();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, Reply>> replies;
  vx::SerialQueue queue;  // last: it ends, running what is queued, first
};

// With empty args the kind and value keep their defaults; malformed JSON makes parse throw.
Invocation invocation(std::string command, std::string args = "") {
  Invocation inv;
  inv.command = std::move(command);
  inv.window_label = "main";
  if (!args.empty()) {
    inv.args_kind = Invocation::Args::Json;
    inv.args = nlohmann::json::parse(args);
  }
  return inv;
}

TEST(StoreWorker, AMainThreadCommandIsAnsweredWhileAStoreCommandRunsAndTheCloseWaitsForIt) {
  // The gate and the dispatcher are declared before the application, so they outlive its queue and
  // the handlers that refer to them.
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  bool gate_open = false;
  bool store_started = false;
  Dispatcher d;
  d.add({"vx_long", RunsOn::StoreWorker, [&](CommandContext&) {
           std::unique_lock lock(gate_mutex);
           store_started = true;
           gate_changed.notify_all();
           // Waiting releases the gate mutex, which lets the test see that the command started and
           // later open the gate.
           gate_changed.wait(lock, [&] { return gate_open; });
           return resolve_with("\"long\"");
         }});
  d.add({"vx_title", RunsOn::MainThread, [](CommandContext&) { return resolve_with("\"t\""); }});
  d.add({"vx_close", RunsOn::MainAfterStore,
         [](CommandContext&) { return resolve_with("\"closed\""); }});
  WorkerApp app;
  ASSERT_TRUE(d.dispatch(invocation("vx_long"), app, app.recorder("long")));
  {
    // The worker must be inside the long command before the others are dispatched, or the reply
    // order would prove nothing.
    std::unique_lock lock(gate_mutex);
    ASSERT_TRUE(gate_changed.wait_for(lock, 20s, [&] { return store_started; }));
  }
  ASSERT_TRUE(d.dispatch(invocation("vx_close"), app, app.recorder("close")));
  ASSERT_TRUE(d.dispatch(invocation("vx_title"), app, app.recorder("title")));
  // Answered before dispatch returned, with the store command still running.
  ASSERT_EQ(app.reply_count(), 1u);
  EXPECT_EQ(app.replies[0].first, "title");
  {
    std::lock_guard lock(gate_mutex);
    gate_open = true;
    gate_changed.notify_all();
  }
  ASSERT_TRUE(app.wait_for(3));
  EXPECT_EQ(app.replies[1].first, "long");
  EXPECT_EQ(app.replies[2].first, "close");
}

TEST(StoreWorker, ASaveThenAListFromOnePageAreAnsweredInOrderWithTheSaveInTheList) {
  // The process id keeps simultaneous runs in separate directories, and clearing first removes
  // leftovers from an earlier process with the same id.
  const fs::path dir =
      fs::temp_directory_path() / ("vexalune-store-queue-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  {
    // The inner scope destroys the application, finishing its queued work, before the directory is
    // deleted.
    WorkerApp app;
    app.states().manage<AppState>(dir / "vexalune.db", dir / "attachments", false);
    app.states().manage<SyncState>();
    const Dispatcher d = build_dispatcher();
    const std::string list =
        R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"title","direction":"asc"}}}})";
    ASSERT_TRUE(d.dispatch(invocation("vx_initialize"), app, app.recorder("initialize")));
    ASSERT_TRUE(d.dispatch(invocation("vx_list_notes", list), app, app.recorder("first list")));
    ASSERT_TRUE(app.wait_for(2));
    ASSERT_TRUE(app.replies[1].second.ok) << app.replies[1].second.json;
    // Indexing the first row relies on the newly initialized store listing at least one note.
    const nlohmann::json first = nlohmann::json::parse(app.replies[1].second.json)[0];
    // The id is spliced in without its quotes, which the literals supply, while dump keeps the
    // revision's JSON form: id a1 at revision 3 gives "noteId":"a1","expectedRevision":3.
    const std::string save =
        R"({"payload":{"noteId":")" + first["id"].get<std::string>() + R"(","expectedRevision":)" +
        first["revision"].dump() +
        R"(,"title":"Saved before the list","content":{"type":"doc","content":[{"type":"paragraph"}]}}})";
    // Sent back to back, without waiting for the save's answer.
    ASSERT_TRUE(d.dispatch(invocation("vx_save_note", save), app, app.recorder("save")));
    ASSERT_TRUE(d.dispatch(invocation("vx_list_notes", list), app, app.recorder("list")));
    // Four includes the two earlier replies, so the save and its list land at indexes 2 and 3.
    ASSERT_TRUE(app.wait_for(4));
    EXPECT_EQ(app.replies[2].first, "save");
    EXPECT_EQ(app.replies[3].first, "list");
    ASSERT_TRUE(app.replies[2].second.ok) << app.replies[2].second.json;
    ASSERT_TRUE(app.replies[3].second.ok) << app.replies[3].second.json;
    bool listed = false;
    for (const auto& row : nlohmann::json::parse(app.replies[3].second.json)) {
      // Stays false both when the note is absent and when its row still has the old title.
      if (row["id"] == first["id"]) listed = row["title"] == "Saved before the list";
    }
    EXPECT_TRUE(listed) << app.replies[3].second.json.substr(0, 400);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vexalune::shell
