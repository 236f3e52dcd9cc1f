/*
 * Collects which rows the connection has written and turns them into the ids of the notes
 * concerned. WriteLog::record files writes to the main database by table: notes and links by
 * rowid, folders and attachments as flags. Database::take_written_rows empties that log and looks
 * the rowids up. The first take, or a log that overflowed, answers "all" instead.
 */
#include "db/written_rows.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "db/store_internal.h"

namespace vx {

using detail::guarded;
using detail::Statement;
using detail::WriteLog;

void WriteLog::record(const char* database, const char* table, int64_t rowid) {
  if (overflow || std::strcmp(database, "main") != 0) return;
  if (std::strcmp(table, "notes") == 0) {
    note_rows.push_back(rowid);
  } else if (std::strcmp(table, "note_attachments") == 0) {
    link_rows.push_back(rowid);
  } else if (std::strcmp(table, "folders") == 0) {
    folders = true;
  } else if (std::strcmp(table, "attachments") == 0) {
    attachments = true;
  }
  // Both lists share one limit: 150000 notes and 50000 links still fit, and one more rowid drops
  // both lists and sets overflow.
  if (note_rows.size() + link_rows.size() > kMaxRows) {
    overflow = true;
    note_rows = {};
    link_rows = {};
  }
}

namespace {

void sort_unique(std::vector<int64_t>& rows) {
  // unique removes only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes 3,
  // 7.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

}  // namespace

Result<WrittenRows> Database::take_written_rows() {
  return guarded([&]() -> Result<WrittenRows> {
    WriteLog& log = *written_;
    WrittenRows out;
    if (!log.started) {
      log.started = true;
      out.all = true;
      return out;
    }
    WriteLog seen = std::move(log);
    // The move only copies the flags, so clear() must reset them for the next take.
    log.clear();
    log.started = true;
    if (seen.overflow) {
      out.all = true;
      return out;
    }
    out.folders = seen.folders;
    out.attachments = seen.attachments;
    std::set<std::string> ids;
    // A row gone since (a link removed) names no note: its note's own row
    // was written in the same change.
    auto collect = [&](std::vector<int64_t>& rows, std::string_view sql) -> Status {
      sort_unique(rows);
      for (int64_t rowid : rows) {
        VX_ASSIGN_OR_RETURN(Statement s, prepare(sql));
        s.bind(1, rowid);
        VX_ASSIGN_OR_RETURN(bool row, s.step());
        if (!row) continue;
        VX_ASSIGN_OR_RETURN(std::string id, s.text(0));
        ids.insert(std::move(id));
      }
      return {};
    };
    VX_TRY(collect(seen.note_rows, "SELECT id FROM notes WHERE rowid = ?1"));
    VX_TRY(collect(seen.link_rows, "SELECT note_id FROM note_attachments WHERE rowid = ?1"));
    out.note_ids.assign(ids.begin(), ids.end());
    return out;
  });
}

}  // namespace vx
