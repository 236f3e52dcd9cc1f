#pragma once
// The seeding step of vx_initialize.

#include <cstdint>

#include "app_state.h"

namespace vexalune::shell {

// Fills a new library with the demo library; upkeep only on an existing one.
vx::Status seed_library(vx::Database& db, std::int64_t now);

}  // namespace vexalune::shell
