#include "db/commit_log.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "db/row_columns.h"
#include "db/store_internal.h"
#include "db/written_rows.h"

namespace vx {

using detail::CommitLog;
using detail::guarded;
using detail::Statement;

namespace detail {

namespace {

// Below 2^47, far below what a page's number holds exactly.
int64_t random_start() {
  std::random_device device;
  const uint64_t high = device();
  const uint64_t low = device();
  return static_cast<int64_t>(((high << 32) | low) & ((uint64_t{1} << 47) - 1));
}

// Called before each commit of a write transaction (never for a read).
int on_commit(void* log) {
  static_cast<CommitLog*>(log)->committed();
  return 0;
}

void on_rollback(void* log) {
  static_cast<CommitLog*>(log)->rolled_back();
}

void on_write(void* log, int /*operation*/, const char* database, const char* table,
              sqlite3_int64 rowid) {
  static_cast<CommitLog*>(log)->record(database, table, rowid);
}

}  // namespace

CommitLog::CommitLog(WriteLog* written_rows)
    : count(random_start()), oldest(count), written(written_rows) {}

void CommitLog::record(const char* database, const char* table, sqlite3_int64 rowid) {
  if (written->started) written->record(database, table, rowid);
  if (std::strcmp(database, "main") != 0) return;
  if (std::strcmp(table, "folders") == 0) {
    pending.folders = true;
  } else if (std::strcmp(table, "notes") == 0 && !pending.unlisted) {
    pending.note_rows.push_back(rowid);
    // Sorted only when it may be over the limit: most commits write one row.
    if (pending.note_rows.size() > kMaxNotes) {
      std::sort(pending.note_rows.begin(), pending.note_rows.end());
      pending.note_rows.erase(std::unique(pending.note_rows.begin(), pending.note_rows.end()),
                              pending.note_rows.end());
      if (pending.note_rows.size() > kMaxNotes) {
        pending.unlisted = true;
        pending.note_rows = {};
      }
    }
  }
}

void CommitLog::committed() {
  Commit done = std::move(pending);
  pending = {};
  if (preferences) return;
  ++count;
  done.count = count;
  std::sort(done.note_rows.begin(), done.note_rows.end());
  done.note_rows.erase(std::unique(done.note_rows.begin(), done.note_rows.end()),
                       done.note_rows.end());
  commits.push_back(std::move(done));
  if (commits.size() > kMaxCommits) {
    oldest = commits.front().count;
    commits.pop_front();
  }
}

void install_commit_hooks(sqlite3* conn, CommitLog* log) {
  sqlite3_commit_hook(conn, on_commit, log);
  sqlite3_rollback_hook(conn, on_rollback, log);
  sqlite3_update_hook(conn, on_write, log);
}

}  // namespace detail

int64_t Database::change_count() const {
  return commits_->count;
}

Result<NotesSince> Database::notes_written_since(int64_t count) {
  return guarded([&]() -> Result<NotesSince> {
    const CommitLog& log = *commits_;
    NotesSince out;
    out.count = log.count;
    if (count < log.oldest || count > log.count) return out;
    std::set<int64_t> rows;
    for (const CommitLog::Commit& c : log.commits) {
      if (c.count <= count) continue;
      if (c.unlisted) return out;
      out.folders = out.folders || c.folders;
      rows.insert(c.note_rows.begin(), c.note_rows.end());
      if (rows.size() > CommitLog::kMaxNotes) return out;
    }
    std::vector<Note> notes;
    notes.reserve(rows.size());
    for (int64_t rowid : rows) {
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare(detail::select_sql<RawNoteRow>("notes") + " WHERE rowid = ?1"));
      s.bind(1, rowid);
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      // Notes are never deleted; a row gone cannot be named, so the answer is unknown.
      if (!row) return out;
      VX_ASSIGN_OR_RETURN(RawNoteRow raw, detail::map_raw_note_row(s));
      VX_ASSIGN_OR_RETURN(Note note, std::move(raw).into_note());
      notes.push_back(std::move(note));
    }
    out.notes = std::move(notes);
    return out;
  });
}

}  // namespace vx
