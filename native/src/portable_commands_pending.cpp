// Build without the store's portable operations (not merged yet): no demo
// seeding, and the attachment, export and import commands are absent.
#include "portable_commands.h"

namespace vexalune::shell {

vx::Status seed_library(vx::Database&, std::int64_t) { return {}; }

void register_portable_commands(Dispatcher&) {}

}  // namespace vexalune::shell
