// Build against a store without the demo library yet: nothing is seeded.
#include "demo_seed.h"

namespace vexalune::shell {

vx::Status seed_library(vx::Database&, std::int64_t) {
  return {};
}

}  // namespace vexalune::shell
