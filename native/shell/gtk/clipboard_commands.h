#pragma once
// vx_read_clipboard_image: the clipboard's image, read through GTK, for a
// paste into a note (WebKit hands the page no file for it).

#include "dispatcher.h"

namespace vexalune::shell {

void register_clipboard_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
