/*
 * Passes the caller's time to the database's seeding and returns its status.
 */
#include "demo_seed.h"

namespace vexalune::shell {

vx::Status seed_library(vx::Database& db, std::int64_t now) {
  return db.seed_if_new(now);
}

}  // namespace vexalune::shell
