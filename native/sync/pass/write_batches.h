#pragma once
// The notes a pass receives, written a batch at a time: each commit flushes
// the library file to the disk, so one commit for many notes instead of one
// for each. A batch is committed once it is full, and before the library is
// let go to anyone else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "shadow.h"
#include "sync_report.h"
#include "vx/database.h"

namespace vexalune::sync {

// Ends a pass whose library can no longer be used between two steps.
struct PassStopped {
  std::string message;
};

class WriteBatches {
 public:
  static constexpr std::size_t kMaxWrites = 256;

  WriteBatches(vx::Database& db, Shadow& shadow, SyncReport& report)
      : db_(db), shadow_(shadow), report_(report) {}
  WriteBatches(const WriteBatches&) = delete;
  WriteBatches& operator=(const WriteBatches&) = delete;
  // A batch still open is rolled back.
  ~WriteBatches();

  // Before a note is written: opens a batch unless one is open, and keeps the
  // note's shadow entry as it was, so that a batch that is not committed
  // leaves the shadow as it was too. Throws PassStopped when no batch opens.
  void before_write(const std::string& key);
  // Commits the open batch, if any. When the commit fails, the entries its
  // notes gave the shadow are put back and PassStopped is thrown: the view
  // of the library the pass holds no longer matches it.
  void commit();
  // Commits the open batch when it is full.
  void commit_if_due();
  // Rolls the open batch back, if any, with the shadow entries and the count
  // of applied records it changed.
  void roll_back();

 private:
  vx::Database& db_;
  Shadow& shadow_;
  SyncReport& report_;
  std::optional<vx::WriteBatch> batch_;
  std::size_t writes_ = 0;
  std::uint64_t applied_before_ = 0;
  // Each written key's shadow entry before the batch; none when it had none.
  std::unordered_map<std::string, std::optional<std::string>> before_;
};

}  // namespace vexalune::sync
