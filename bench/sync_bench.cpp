// Sync benchmark, against the fake bridge: an idle cycle (nothing changed)
// on a library of 100 000 notes, the time the database lock is held beside a
// bare read of the same rows, the first push of 10 000 notes, and the
// longest wait of a store command for the library while the first exchange
// of 100 000 notes runs, on the sending and on the receiving side. The last
// line printed is one JSON object with every figure.
//
// Built as sync_bridge_bench, the same cycles run against the real bridge and
// the sync server that VEXALUNE_SYNC_URL, VEXALUNE_SYNC_USER and
// VEXALUNE_SYNC_PASSWORD name (native/bridge/tests/test_server.mjs starts
// one): the library of VEXALUNE_BENCH_NOTES notes (100 000) is sent first,
// then idle cycles and cycles after one local edit are timed step by step.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app_state.h"
#include "bridge_client.h"
#ifndef VEXALUNE_REAL_BRIDGE
#include "fake_bridge.h"
#endif
#include "library_turns.h"
#include "pass_fetch.h"
#include "shadow.h"
#include "shadow_file.h"
#include "sync_pass.h"
#include "vx/database.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexalune::sync::BridgeClient;
using vexalune::sync::LocalCache;
using vexalune::sync::Shadow;
using vexalune::sync::SyncReport;
using vx::Json;

// The process's processor time so far, every thread's, the bridge's own
// included: the work of a cycle, apart from its waits for the server.
double cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void die(const std::string& what) {
  std::fprintf(stderr, "sync_bench: %s\n", what.c_str());
  std::exit(1);
}

template <class T>
T must(vx::Result<T> r) {
  if (!r.ok()) die(r.error().display());
  return std::move(r).value();
}

// A note of a few paragraphs, different for every index.
Json document(int i) {
  Json paragraphs = Json::array();
  for (int p = 0; p < 3; ++p) {
    std::string text = "Paragraph " + std::to_string(p) + " of note " + std::to_string(i) +
                       ": plans, follow-ups and a short list of things to read next week.";
    paragraphs.push_back(
        {{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}});
  }
  return {{"type", "doc"}, {"content", paragraphs}};
}

// A demo library plus `notes` notes over ten folders, written in one import.
vx::Database make_library(const std::filesystem::path& dir, int notes) {
  std::filesystem::remove_all(dir);
  vx::Database db = must(vx::Database::open(dir / "vexalune.db", dir / "attachments"));
  if (!db.seed_if_new(1700000000000).ok()) die("seed");
  vx::PortableLibrary lib;
  lib.app = {"Vexalune", "0.1.0"};
  for (int f = 0; f < 10; ++f) {
    lib.folders.push_back(vx::Folder{"f" + std::to_string(f), std::nullopt,
                                     "Area " + std::to_string(f), f, 1, 1, std::nullopt});
  }
  for (int i = 0; i < notes; ++i) {
    vx::Note n;
    n.id = "n" + std::to_string(i);
    n.folder_id = "f" + std::to_string(i % 10);
    n.title = "Note " + std::to_string(i);
    n.content = document(i);
    n.created_at = 1700000000000 + i;
    n.updated_at = n.created_at + 1;
    lib.notes.push_back(std::move(n));
  }
  must(db.import_library(std::move(lib), 1700000000000));
  return db;
}

struct Cycle {
  double total_ms = 0;
  double locked_ms = 0;
  double cpu_ms = 0;  // processor time of the whole cycle
  // The steps outside the lock: account, fetch (the bridge's refresh
  // included), record problems, mirror flush, shadow file.
  double account_ms = 0;
  double fetch_ms = 0;
  double problems_ms = 0;
  double flush_ms = 0;
  double shadow_ms = 0;
  std::size_t fetched_records = 0;
  SyncReport report;
};

// One cycle as the sync thread runs it: account, fetch, the pass under the
// lock, the record problems, the mirror and the shadow file.
Cycle cycle(vx::Database& db, std::mutex& lock, BridgeClient& backend, Shadow& shadow,
            LocalCache& cache, vexalune::sync::ShadowFile& shadow_file) {
  Cycle c;
  auto start = Clock::now();
  const double cpu_start = cpu_ms();
  (void)backend.account_status();
  c.account_ms = ms_since(start);
  auto step = Clock::now();
  auto fetched = vexalune::sync::fetch_for_pass(backend, shadow);
  c.fetch_ms = ms_since(step);
  if (fetched.ok()) c.fetched_records = fetched.value().records.size();
  {
    std::lock_guard hold(lock);
    auto locked = Clock::now();
    c.report = vexalune::sync::sync_with(db, backend, shadow, std::move(fetched), cache);
    c.locked_ms = ms_since(locked);
  }
  step = Clock::now();
  std::string problems = backend.record_problems();
  c.problems_ms = ms_since(step);
  if (!problems.empty()) c.report.errors.push_back(problems);
  step = Clock::now();
  if (auto e = backend.flush()) c.report.errors.push_back(*e);
  c.flush_ms = ms_since(step);
  step = Clock::now();
  if (auto e = shadow_file.save(shadow)) die(*e);
  c.shadow_ms = ms_since(step);
  c.total_ms = ms_since(start);
  c.cpu_ms = cpu_ms() - cpu_start;
  return c;
}

Cycle clean(Cycle c) {
  if (!c.report.errors.empty()) die(c.report.errors.front());
  return c;
}

// A generated library of `notes` notes in `dir` with the sync state of its
// own, its shadow file beside the folder.
struct SyncedLibrary {
  SyncedLibrary(const std::filesystem::path& dir, int notes)
      : db(make_library(dir, notes)), file(dir.string() + "-shadow.json") {}
  // One cycle that must report no error.
  Cycle run(std::mutex& lock, BridgeClient& backend) {
    return clean(cycle(db, lock, backend, shadow, cache, file));
  }
  vx::Database db;
  Shadow shadow;
  LocalCache cache;
  vexalune::sync::ShadowFile file;
};

#ifndef VEXALUNE_REAL_BRIDGE

// A store command every 5 ms, as the window sends them: each one's wait for
// the library is kept.
class Prober {
 public:
  explicit Prober(vexalune::shell::AppState& state) : state_(state) {
    thread_ = std::thread([this] {
      while (!stop_) {
        auto asked = Clock::now();
        {
          std::unique_lock lock = state_.lock_library();
          waits_.push_back(ms_since(asked));
          (void)state_.db->get_note("n5");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // The longest wait and the number of commands.
  std::pair<double, std::size_t> finish() {
    stop_ = true;
    thread_.join();
    return {*std::max_element(waits_.begin(), waits_.end()), waits_.size()};
  }

 private:
  vexalune::shell::AppState& state_;
  std::atomic<bool> stop_{false};
  std::vector<double> waits_;
  std::thread thread_;
};

// The library's turns, timing the pass's steps: the longest time between
// two points where it could have let a command in.
class TimedTurns : public vexalune::sync::Turns {
 public:
  explicit TimedTurns(vexalune::sync::Turns& inner) : inner_(inner), last_(Clock::now()) {}
  bool wanted() override {
    longest_step_ms = std::max(longest_step_ms, ms_since(last_));
    bool w = inner_.wanted();
    last_ = Clock::now();
    return w;
  }
  vexalune::sync::Failure give_turn() override {
    vexalune::sync::Failure e = inner_.give_turn();
    last_ = Clock::now();
    return e;
  }
  double longest_step_ms = 0;

 private:
  vexalune::sync::Turns& inner_;
  Clock::time_point last_;
};

struct Shared {
  double pass_ms = 0;
  double longest_step_ms = 0;
  double longest_wait_ms = 0;
  std::size_t commands = 0;
  SyncReport report;
};

// One cycle as the sync thread runs it, taking turns with a store command
// every 5 ms.
Shared shared_cycle(const std::filesystem::path& dir, int notes, BridgeClient& backend) {
  vexalune::shell::AppState state(dir / "vexalune.db", dir / "attachments");
  state.db.emplace(make_library(dir, notes));
  Shadow shadow;
  LocalCache cache;
  auto fetched = backend.fetch_changes(shadow.token);
  Prober prober(state);
  Shared out;
  auto start = Clock::now();
  {
    std::unique_lock lock(state.db_mutex);
    vexalune::shell::LibraryTurns library(state, lock);
    TimedTurns turns(library);
    out.report =
        vexalune::sync::sync_with(*state.db, backend, shadow, std::move(fetched), cache, &turns);
    out.longest_step_ms = turns.longest_step_ms;
  }
  out.pass_ms = ms_since(start);
  std::tie(out.longest_wait_ms, out.commands) = prober.finish();
  if (!out.report.errors.empty()) die(out.report.errors.front());
  return out;
}

#else

// The median of one figure over `cycles`.
double median(const std::vector<Cycle>& cycles, double Cycle::*field) {
  std::vector<double> v;
  for (const Cycle& c : cycles) v.push_back(c.*field);
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

// Cycles until one ends without an error and with nothing to do: the
// bridge's refresh has then sent everything the library handed over and read
// its own uploads back.
Cycle settled(vx::Database& db, std::mutex& lock, BridgeClient& backend, Shadow& shadow,
              LocalCache& cache, vexalune::sync::ShadowFile& shadow_file) {
  for (int i = 0; i < 200; ++i) {
    Cycle c = cycle(db, lock, backend, shadow, cache, shadow_file);
    if (c.report.errors.empty() && c.report.pushed + c.report.applied == 0) return c;
    backend.send_now();
  }
  die("the library was not sent after 200 cycles");
  return {};
}

// The cycle's steps, the medians of `cycles`.
std::string steps(const std::vector<Cycle>& cycles) {
  auto m = [&](double Cycle::*field) { return median(cycles, field); };
  char text[400];
  std::snprintf(
      text, sizeof text,
      "%.1f ms in all, %.1f ms of processor time: account %.1f, fetch %.1f (%zu records), "
      "pass under the lock "
      "%.2f, record problems %.2f, mirror flush %.1f, shadow file %.1f",
      m(&Cycle::total_ms), m(&Cycle::cpu_ms), m(&Cycle::account_ms), m(&Cycle::fetch_ms),
      cycles.back().fetched_records, m(&Cycle::locked_ms), m(&Cycle::problems_ms),
      m(&Cycle::flush_ms), m(&Cycle::shadow_ms));
  return text;
}

int bridge_main() {
  const char* count = std::getenv("VEXALUNE_BENCH_NOTES");
  const int notes = count != nullptr ? std::atoi(count) : 100000;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "vx-sync-bridge-bench";
  std::filesystem::remove_all(root);
  auto opened = BridgeClient::open(root / "cloudkit");
  if (!opened.ok()) die(opened.error());
  BridgeClient& backend = *opened.value();
  std::mutex lock;
  vx::Database db = make_library(root / "library", notes);
  Shadow shadow;
  LocalCache cache;
  vexalune::sync::ShadowFile shadow_file(root / "shadow.json");

  auto start = Clock::now();
  Cycle first = cycle(db, lock, backend, shadow, cache, shadow_file);
  backend.send_now();
  (void)settled(db, lock, backend, shadow, cache, shadow_file);
  double sent_ms = ms_since(start);
  // The last refresh may still be reading the uploads back.
  (void)settled(db, lock, backend, shadow, cache, shadow_file);
  std::printf("%d notes sent to the sync server: %.1f s (first cycle %.0f ms, %llu pushed)\n",
              notes, sent_ms / 1000, first.total_ms,
              static_cast<unsigned long long>(first.report.pushed));

  std::vector<Cycle> idle;
  for (int i = 0; i < 7; ++i) {
    idle.push_back(clean(cycle(db, lock, backend, shadow, cache, shadow_file)));
    if (idle.back().report.pushed + idle.back().report.applied != 0) die("the idle cycle did work");
  }
  std::printf("idle cycle at %d notes: %s\n", notes, steps(idle).c_str());

  // One local edit: the cycle that sends it, then the one that fetches the
  // mirror's change.
  std::vector<Cycle> after_edit;
  // The import gave the notes ids of their own.
  std::vector<vx::Note> all = must(db.all_notes());
  for (int i = 0; i < 5; ++i) {
    const std::string id = all.at(all.size() - 1 - i).id;
    std::optional<vx::Note> note = must(db.get_note(id));
    if (!note) die("note " + id + " is missing");
    (void)must(
        db.save_note({id, note->revision, "Edited " + id, document(-1 - i)}, 1800000000000 + i));
    Cycle send = clean(cycle(db, lock, backend, shadow, cache, shadow_file));
    if (send.report.pushed != 1) die("the edit was not pushed");
    after_edit.push_back(clean(cycle(db, lock, backend, shadow, cache, shadow_file)));
  }
  std::printf("cycle after one edit at %d notes: %s\n", notes, steps(after_edit).c_str());
  std::printf(
      "{\"notes\":%d,\"sentS\":%.1f,\"idleMs\":%.1f,\"idleCpuMs\":%.1f,\"idleFetchMs\":%.1f,"
      "\"idleFlushMs\":%.1f,\"afterEditMs\":%.1f,\"afterEditFetchMs\":%.1f}\n",
      notes, sent_ms / 1000, median(idle, &Cycle::total_ms), median(idle, &Cycle::cpu_ms),
      median(idle, &Cycle::fetch_ms), median(idle, &Cycle::flush_ms),
      median(after_edit, &Cycle::total_ms), median(after_edit, &Cycle::fetch_ms));
  std::filesystem::remove_all(root);
  return 0;
}

#endif

}  // namespace

int main() {
#ifdef VEXALUNE_REAL_BRIDGE
  return bridge_main();
#else
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "vx-sync-bench";
  auto opened = BridgeClient::open(root / "cloudkit");
  if (!opened.ok()) die(opened.error());
  BridgeClient& backend = *opened.value();
  std::mutex lock;

  // First push of 10 000 notes.
  vexalune::sync::testing::fake_bridge().reset();
  SyncedLibrary small(root / "push", 10000);
  Cycle push = small.run(lock, backend);
  std::printf("first push of 10000 notes: %.1f ms in all, %.1f ms under the lock, %llu records\n",
              push.total_ms, push.locked_ms, static_cast<unsigned long long>(push.report.pushed));

  // The idle cycle on 100 000 notes: push everything, let the own records
  // come back once, then measure cycles that find nothing to do.
  vexalune::sync::testing::fake_bridge().reset();
  SyncedLibrary large(root / "idle", 100000);
  Cycle first = large.run(lock, backend);
  Cycle settle = large.run(lock, backend);
  std::printf(
      "100000 notes: first cycle %.0f ms (%.0f under the lock, %llu pushed); "
      "own records back %.0f ms (%.0f under the lock)\n",
      first.total_ms, first.locked_ms, static_cast<unsigned long long>(first.report.pushed),
      settle.total_ms, settle.locked_ms);

  double idle_locked = 1e300, idle_total = 1e300, bare = 1e300, cold = 1e300;
  for (int i = 0; i < 5; ++i) {
    Cycle idle = large.run(lock, backend);
    if (idle.report.pushed + idle.report.applied != 0) die("the idle cycle did something");
    idle_locked = std::min(idle_locked, idle.locked_ms);
    idle_total = std::min(idle_total, idle.total_ms);
    auto start = Clock::now();
    vx::LibrarySnapshot snap = must(large.db.snapshot());
    bare = std::min(bare, ms_since(start));
    // Without the kept view: every row read and digested again.
    LocalCache fresh;
    Cycle rebuilt = clean(cycle(large.db, lock, backend, large.shadow, fresh, large.file));
    cold = std::min(cold, rebuilt.locked_ms);
  }
  std::printf(
      "idle cycle on 100000 notes: %.2f ms under the lock (%.1f ms in all); "
      "bare read of the same rows %.0f ms; view rebuilt from the rows %.0f ms\n",
      idle_locked, idle_total, bare, cold);

  // The first exchange of 100 000 notes while the window works: sent from
  // one library, then received by a new one.
  vexalune::sync::testing::fake_bridge().reset();
  Shared send = shared_cycle(root / "send", 100000, backend);
  Shared receive = shared_cycle(root / "receive", 0, backend);
  std::printf(
      "first exchange of 100000 notes beside a store command every 5 ms: sending %.0f ms "
      "(%llu pushed), longest wait %.1f ms over %zu commands, longest step %.1f ms; receiving "
      "%.0f ms (%llu applied), longest wait %.1f ms over %zu commands, longest step %.1f ms\n",
      send.pass_ms, static_cast<unsigned long long>(send.report.pushed), send.longest_wait_ms,
      send.commands, send.longest_step_ms, receive.pass_ms,
      static_cast<unsigned long long>(receive.report.applied), receive.longest_wait_ms,
      receive.commands, receive.longest_step_ms);
  std::printf(
      "{\"push10kTotalMs\":%.1f,\"push10kLockedMs\":%.1f,\"idle100kLockedMs\":%.2f,"
      "\"idle100kTotalMs\":%.1f,\"bareRead100kMs\":%.0f,\"rebuilt100kLockedMs\":%.0f,"
      "\"send100kMs\":%.0f,\"send100kLongestWaitMs\":%.1f,\"receive100kMs\":%.0f,"
      "\"receive100kLongestWaitMs\":%.1f,\"send100kLongestStepMs\":%.1f,"
      "\"receive100kLongestStepMs\":%.1f}\n",
      push.total_ms, push.locked_ms, idle_locked, idle_total, bare, cold, send.pass_ms,
      send.longest_wait_ms, receive.pass_ms, receive.longest_wait_ms, send.longest_step_ms,
      receive.longest_step_ms);
  std::filesystem::remove_all(root);
  return 0;
#endif
}
