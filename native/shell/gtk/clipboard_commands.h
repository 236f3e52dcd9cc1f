#pragma once
// vx_read_clipboard_image: the clipboard's image, read through GTK, for a
// paste into a note (WebKit hands the page no file for it);
// vx_clipboard_image_offered and the "vexalune:clipboard-image-offered"
// event: whether the clipboard offers such an image.

#include "dispatcher.h"
#include "shell_app.h"

namespace vexalune::shell {

void register_clipboard_commands(Dispatcher& dispatcher);

// Follows the clipboard's changes of owner and tells every window whether
// it now offers an image. Call once GTK is up.
void install_clipboard_watch(ShellApp& app);

}  // namespace vexalune::shell
