// Sync benchmark, against the fake bridge: an idle cycle (nothing changed)
// on a library of 100 000 notes, the time the database lock is held beside a
// bare read of the same rows, and the first push of 10 000 notes. The last
// line printed is one JSON object with every figure.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "bridge_client.h"
#include "fake_bridge.h"
#include "shadow.h"
#include "sync_pass.h"
#include "vx/database.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexalune::sync::BridgeClient;
using vexalune::sync::LocalCache;
using vexalune::sync::Shadow;
using vexalune::sync::SyncReport;
using vx::Json;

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
  SyncReport report;
};

// One cycle as the sync thread runs it: account, fetch, the pass under the
// lock, the shadow file.
Cycle cycle(vx::Database& db, std::mutex& lock, BridgeClient& backend, Shadow& shadow,
            LocalCache& cache, const std::filesystem::path& shadow_path) {
  Cycle c;
  auto start = Clock::now();
  (void)backend.account_status();
  auto fetched = backend.fetch_changes(shadow.token);
  {
    std::lock_guard hold(lock);
    auto locked = Clock::now();
    c.report = vexalune::sync::sync_with(db, backend, shadow, std::move(fetched), cache);
    c.locked_ms = ms_since(locked);
  }
  if (auto e = shadow.save(shadow_path)) die(*e);
  c.total_ms = ms_since(start);
  if (!c.report.errors.empty()) die(c.report.errors.front());
  return c;
}

}  // namespace

int main() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "vx-sync-bench";
  auto opened = BridgeClient::open(root / "cloudkit");
  if (!opened.ok()) die(opened.error());
  BridgeClient& backend = *opened.value();
  std::mutex lock;

  // First push of 10 000 notes.
  vexalune::sync::testing::fake_bridge().reset();
  vx::Database small = make_library(root / "push", 10000);
  Shadow small_shadow;
  LocalCache small_cache;
  Cycle push = cycle(small, lock, backend, small_shadow, small_cache, root / "push-shadow.json");
  std::printf("first push of 10000 notes: %.1f ms in all, %.1f ms under the lock, %llu records\n",
              push.total_ms, push.locked_ms, static_cast<unsigned long long>(push.report.pushed));

  // The idle cycle on 100 000 notes: push everything, let the own records
  // come back once, then measure cycles that find nothing to do.
  vexalune::sync::testing::fake_bridge().reset();
  vx::Database db = make_library(root / "idle", 100000);
  Shadow shadow;
  LocalCache cache;
  const std::filesystem::path shadow_path = root / "idle-shadow.json";
  Cycle first = cycle(db, lock, backend, shadow, cache, shadow_path);
  Cycle settle = cycle(db, lock, backend, shadow, cache, shadow_path);
  std::printf(
      "100000 notes: first cycle %.0f ms (%.0f under the lock, %llu pushed); "
      "own records back %.0f ms (%.0f under the lock)\n",
      first.total_ms, first.locked_ms, static_cast<unsigned long long>(first.report.pushed),
      settle.total_ms, settle.locked_ms);

  double idle_locked = 1e300, idle_total = 1e300, bare = 1e300, cold = 1e300;
  for (int i = 0; i < 5; ++i) {
    Cycle idle = cycle(db, lock, backend, shadow, cache, shadow_path);
    if (idle.report.pushed + idle.report.applied != 0) die("the idle cycle did something");
    idle_locked = std::min(idle_locked, idle.locked_ms);
    idle_total = std::min(idle_total, idle.total_ms);
    auto start = Clock::now();
    vx::LibrarySnapshot snap = must(db.snapshot());
    bare = std::min(bare, ms_since(start));
    // Without the kept view: every row read and digested again.
    LocalCache fresh;
    Cycle rebuilt = cycle(db, lock, backend, shadow, fresh, shadow_path);
    cold = std::min(cold, rebuilt.locked_ms);
  }
  std::printf(
      "idle cycle on 100000 notes: %.2f ms under the lock (%.1f ms in all); "
      "bare read of the same rows %.0f ms; view rebuilt from the rows %.0f ms\n",
      idle_locked, idle_total, bare, cold);
  std::printf(
      "{\"push10kTotalMs\":%.1f,\"push10kLockedMs\":%.1f,\"idle100kLockedMs\":%.2f,"
      "\"idle100kTotalMs\":%.1f,\"bareRead100kMs\":%.0f,\"rebuilt100kLockedMs\":%.0f}\n",
      push.total_ms, push.locked_ms, idle_locked, idle_total, bare, cold);
  std::filesystem::remove_all(root);
  return 0;
}
