#pragma once
// Applying one fetch answer to the library under the conflict rules: folders
// parents first, then attachments, then notes, then folder deletions; the
// token moves only when nothing went wrong.

#include "cloud_records.h"
#include "local_view.h"
#include "shadow.h"
#include "sync_report.h"

namespace vx {
class Database;
}

namespace vexalune::sync {

class WriteBatches;

// `between` runs before each record and each folder deletion: the points
// where others may use the library. With `batches` the notes are written a
// batch at a time (see write_batches.h); all are committed before the token
// moves.
void pull(vx::Database& db, Local& local, Shadow& shadow, FetchResult fetched, SyncReport& report,
          const Between& between = {}, WriteBatches* batches = nullptr);

// The members of a received record's fields, read as the pull reads them.
std::optional<std::string> text_member(const vx::Json& fields, const char* name);
std::optional<int64_t> integer_member(const vx::Json& fields, const char* name);

}  // namespace vexalune::sync
