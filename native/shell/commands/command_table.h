#pragma once
// The one table of `vx_` commands: every command's name and the thread it
// runs on are here, whoever provides its handler.

#include "dispatcher.h"

namespace vexalune::shell {

// The handlers of the commands that need GTK (the close handshake, note
// windows, file dialogs, the clipboard), which the GTK shell supplies: this
// target links no GTK. None may be left empty.
struct WindowHandlers {
  Handler frontend_ready;
  Handler finish_close;
  Handler open_note_window;
  Handler pick_import_file;
  Handler pick_text_file;
  Handler import_library_file;
  Handler save_text_file;
  Handler read_clipboard_image;
  Handler clipboard_image_offered;
};

// Every `vx_` command of the application; std::logic_error naming a window
// handler left empty.
Dispatcher build_dispatcher(const WindowHandlers& window);

// The commands that need no window (the store, sync and file reads), for
// the suites and benchmarks that run the command layer without GTK.
Dispatcher build_dispatcher();

}  // namespace vexalune::shell
