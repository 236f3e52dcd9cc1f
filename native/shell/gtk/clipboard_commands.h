#pragma once
// vx_read_clipboard_image: the clipboard's image, read through GTK, for a
// paste into a note (WebKit hands the page no file for it);
// vx_clipboard_image_offered and the "vexalune:clipboard-image-offered"
// event: whether the clipboard offers such an image.

#include "command_table.h"
#include "dispatcher.h"
#include "shell_app.h"

namespace vexalune::shell {

// The handlers of vx_read_clipboard_image and vx_clipboard_image_offered.
void supply_clipboard_handlers(WindowHandlers& handlers);

// Follows the clipboard's changes of owner and tells every window whether
// it now offers an image. Call once GTK is up.
void install_clipboard_watch(ShellApp& app);

}  // namespace vexalune::shell
