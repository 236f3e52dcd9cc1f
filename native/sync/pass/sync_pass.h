#pragma once
// One sync pass, run while the database lock is held: the seed baseline,
// the pull of the fetched changes, then the push of every local change the
// cloud has not seen and the deletion in the cloud of folders gone here.
// Between two records it may give the lock to whoever waits for it; each
// record is decided and written, or read and sent, within one hold.

#include <cstddef>

#include "cloud_records.h"
#include "local_view.h"
#include "outcome.h"
#include "remote.h"
#include "shadow.h"
#include "sync_report.h"
#include "turns.h"

namespace vx {
class Database;
}

namespace vexalune::sync {

// Notes whose contentJson is longer than this many bytes are not sent.
inline constexpr std::size_t kMaxContentBytes = 900000;

// `fetched` is the fetch's answer or its error text. The pass never fetches,
// saves the shadow or emits anything. `cache` keeps the local view between
// passes. Without `turns` the pass keeps the lock from start to end.
SyncReport sync_with(vx::Database& db, Remote& remote, Shadow& shadow, Outcome<FetchResult> fetched,
                     LocalCache& cache, Turns* turns = nullptr);

}  // namespace vexalune::sync
