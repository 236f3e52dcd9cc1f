#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexalune::shell {

// Which note commands of the Note menu apply.
struct MenuNoteCommands {
  bool move = false;
  bool duplicate = false;
  bool copy = false;
  bool delete_note = false;  // JSON key "delete"

  bool operator==(const MenuNoteCommands&) const = default;
};

// What a library window's interface last reported for the native menu, as
// the event "vexalune:menu-ui-state". Fields in the order of the report's
// array form.
struct MenuUiState {
  bool sidebar_collapsed = false;
  bool note_list_collapsed = false;
  std::string text_size;
  bool has_selected_note = false;
  bool note_in_trash = false;
  bool note_archived = false;
  MenuNoteCommands note_commands;
  std::string note_delete_label;
  bool open_in_new_window_enabled = false;
  bool archive_enabled = false;
  bool export_html_enabled = false;
  std::string archive_label;
  // Off while the library cannot be written; on until a report says so.
  bool new_note_enabled = true;
  bool new_folder_enabled = true;
  bool import_enabled = true;
  bool format_enabled = true;

  bool operator==(const MenuUiState&) const = default;
};

// Reads one report. Missing keys take their defaults and unknown keys are
// ignored; a wrong type, null, a repeated key, malformed JSON or trailing
// text makes the whole report unreadable (none).
std::optional<MenuUiState> read_menu_ui_state(std::string_view json);

// The process-wide menu state: defaults until the first readable report.
MenuUiState current_menu_ui_state();
// False when the report equals the stored state: the menu bar stays as it is.
bool store_menu_ui_state(MenuUiState state);

}  // namespace vexalune::shell
