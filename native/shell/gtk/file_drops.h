#pragma once
// Files dropped on a window's web view reach that window's interface as
// "vexalune-shell:file-drop" events: {"type": "enter"|"over"|"leave"|"drop",
// "paths": [...], "position": {"x", "y"}} in view coordinates. A file drop is
// taken from WebKit, so it never navigates the page or lands as text.

#include "shell_app.h"

namespace vexalune::shell {

// Gives every window created from now on its drop handling.
void install_file_drops(ShellApp& app);

}  // namespace vexalune::shell
