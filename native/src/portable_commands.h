#pragma once
// The commands built on the store's portable operations: attachments with
// their base64 bytes, export and import of the portable library, and the
// seeding step of vx_initialize.

#include "dispatcher.h"
#include "store_commands.h"

namespace vexalune::shell {

// Fills a new library with the demo library; upkeep only on an existing one.
vx::Status seed_library(vx::Database& db, std::int64_t now);

void register_portable_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
