#pragma once
// Checks a call of one of the shell's own operations against the
// configuration's permission tables. The program's own `vx_` commands are
// never checked here: every window may call them.

#include <string_view>

#include "app_config.h"

namespace vexalune::shell {

// "*" in a pattern matches any run of characters (the empty run included).
bool label_matches(std::string_view pattern, std::string_view label);

// A denial outranks a grant; an operation no grant names is refused.
bool is_operation_allowed(const PermissionTables& tables, std::string_view label,
                          std::string_view operation);

}  // namespace vexalune::shell
