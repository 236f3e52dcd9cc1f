#pragma once
// Library windows ("main", "main-2" .. "main-500") and note windows
// ("note-" and the reduced note id), and the command that opens a note window.

#include <filesystem>
#include <string>
#include <vector>

#include "command_table.h"
#include "dispatcher.h"
#include "shell_app.h"
#include "window_rules.h"

namespace vexalune::shell {

// The label, page, title and sizes of a library window.
WindowSpec library_window_spec(const std::string& label);

// Opens a further library window under the lowest free label. Nullptr with
// `error` set when none can be opened.
WebWindow* open_library_window(ShellApp& app, std::string& error);

// The open library windows, for the Window menu.
std::vector<LibraryWindow> library_windows(ShellApp& app);

// Every window created from now on opens on the background of the theme
// saved in the library at `db_path`, its page told the theme and the
// window's kind before any of its scripts run.
void install_window_backdrop(ShellApp& app, const std::filesystem::path& db_path);

// The handler of vx_open_note_window.
void supply_window_handlers(WindowHandlers& handlers);

// Automation only: window requests a test cannot make through WebDriver
// ({"label"}): closing, focusing, the X window id.
void register_window_automation_commands(Dispatcher& dispatcher);

}  // namespace vexalune::shell
