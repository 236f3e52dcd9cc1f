#pragma once
// The script injected into every view before the page's scripts: the IPC
// bridge (`window.__VEXALUNE_IPC__`) and the public `window.vexaluneShell`.

#include <string>
#include <string_view>

namespace vexalune::shell {

// The bridge with the window's label fixed into it.
std::string bridge_script_for(std::string_view label);

}  // namespace vexalune::shell
