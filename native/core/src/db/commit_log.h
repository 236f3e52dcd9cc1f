#pragma once
// The change count and the recent commits behind it: which notes each
// committed write transaction wrote, for Database::notes_written_since.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vx::detail {

struct WriteLog;

struct CommitLog {
  // Commits kept; a count older than the oldest kept is answered "unknown".
  static constexpr std::size_t kMaxCommits = 256;
  // Notes one answer names at most; a commit that wrote more (an import, a
  // large sync apply) is not listed note by note.
  static constexpr std::size_t kMaxNotes = 64;

  struct Commit {
    int64_t count = 0;  // the change count this commit made
    bool folders = false;
    // Not told note by note: more notes than kMaxNotes, or a note given a new id.
    bool unlisted = false;
    std::vector<int64_t> note_rows;  // ascending, once each
  };

  // Each connection's counts start at a random point, so that a count read
  // from another connection (an earlier run) is never taken for one of its
  // own.
  explicit CommitLog(WriteLog* written);

  int64_t count = 0;
  // Counts from `oldest` on are answered from `commits`.
  int64_t oldest = 0;
  // Set around a write of the window preferences, which is no library change.
  bool preferences = false;
  WriteLog* written;
  std::deque<Commit> commits;
  // The transaction under way.
  Commit pending;

  void record(const char* database, const char* table, sqlite3_int64 rowid);
  void committed();
  void rolled_back() { pending = {}; }
};

// Installs the connection's commit, rollback and update hooks over `log`.
void install_commit_hooks(sqlite3* conn, CommitLog* log);

}  // namespace vx::detail
