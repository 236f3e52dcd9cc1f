#pragma once
// `vx_read_dropped_import_files`: the images among dropped paths, read for
// the interface.

#include "dispatcher.h"

namespace vexalune::shell {

Reply read_dropped_files(CommandContext& ctx);

}  // namespace vexalune::shell
