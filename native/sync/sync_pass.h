#pragma once
// One sync pass, run while the database lock is held: the seed baseline,
// the pull of the fetched changes, then the push of every local change the
// cloud has not seen and the deletion in the cloud of folders gone here.

#include <cstddef>

#include "cloud_records.h"
#include "local_view.h"
#include "outcome.h"
#include "remote.h"
#include "shadow.h"
#include "sync_report.h"

namespace vx {
class Database;
}

namespace vexalune::sync {

// Notes whose contentJson is longer than this many bytes are not sent.
inline constexpr std::size_t kMaxContentBytes = 900000;

// `fetched` is the fetch's answer or its error text. The pass never fetches,
// saves the shadow or emits anything. `cache` keeps the local view between
// passes.
SyncReport sync_with(vx::Database& db, Remote& remote, Shadow& shadow, Outcome<FetchResult> fetched,
                     LocalCache& cache);

}  // namespace vexalune::sync
