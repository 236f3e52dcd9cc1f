#pragma once
// The record behind Database::take_written_rows: what the connection's
// update hook (db/commit_log.h) saw since the last take.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::detail {

struct WriteLog {
  // Rowids kept before the log gives up and answers "all".
  static constexpr std::size_t kMaxRows = 200000;

  bool started = false;
  bool overflow = false;
  bool folders = false;
  bool attachments = false;
  std::vector<int64_t> note_rows;
  std::vector<int64_t> link_rows;

  // One row written; nothing until a take started the record.
  void record(const char* database, const char* table, int64_t rowid);

  void clear() {
    overflow = folders = attachments = false;
    note_rows.clear();
    link_rows.clear();
  }
};

}  // namespace vx::detail
