#include "command_table.h"

#include <stdexcept>

#include "dropped_files.h"
#include "store_commands.h"
#include "sync_commands.h"

namespace vexalune::shell {

namespace {

void add_window_command(Dispatcher& dispatcher, const char* name, RunsOn runs_on,
                        const Handler& handler) {
  if (!handler) throw std::logic_error(std::string("no handler supplied for ") + name);
  dispatcher.add({name, runs_on, handler});
}

}  // namespace

Dispatcher build_dispatcher() {
  Dispatcher dispatcher;
  register_store_commands(dispatcher);
  register_sync_commands(dispatcher);
  // The files are read off the GTK thread, as the dialogs' files are.
  dispatcher.add({"vx_read_dropped_import_files", RunsOn::TaskRuntime, read_dropped_files});
  return dispatcher;
}

Dispatcher build_dispatcher(const WindowHandlers& window) {
  Dispatcher dispatcher = build_dispatcher();
  add_window_command(dispatcher, "vx_frontend_ready", RunsOn::MainThread, window.frontend_ready);
  // After every store command sent before it: the saves a page made before
  // it authorised the close are done when the window or the process ends.
  add_window_command(dispatcher, "vx_finish_close", RunsOn::MainAfterStore, window.finish_close);
  add_window_command(dispatcher, "vx_open_note_window", RunsOn::MainThread,
                     window.open_note_window);
  // The dialogs are shown on the GTK thread while the task waits for them.
  add_window_command(dispatcher, "vx_pick_import_file", RunsOn::TaskRuntime,
                     window.pick_import_file);
  add_window_command(dispatcher, "vx_pick_text_file", RunsOn::TaskRuntime, window.pick_text_file);
  add_window_command(dispatcher, "vx_import_library_file", RunsOn::TaskRuntime,
                     window.import_library_file);
  add_window_command(dispatcher, "vx_save_text_file", RunsOn::TaskRuntime, window.save_text_file);
  // The wait for the clipboard's owner runs off the main thread.
  add_window_command(dispatcher, "vx_read_clipboard_image", RunsOn::TaskRuntime,
                     window.read_clipboard_image);
  add_window_command(dispatcher, "vx_clipboard_image_offered", RunsOn::MainThread,
                     window.clipboard_image_offered);
  return dispatcher;
}

}  // namespace vexalune::shell
