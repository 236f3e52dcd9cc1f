/*
 * Turns the interface's JSON report into a MenuUiState and keeps the latest one for the whole
 * process. read_menu_ui_state works on a local state and touches nothing shared;
 * store_menu_ui_state puts a state in place and says whether it differs, and current_menu_ui_state
 * hands out a copy. Both of these take the same mutex, so they may be called from different
 * threads.
 */
#include "menu_ui_state.h"

#include <mutex>
#include <variant>

#include "vx/json.h"
#include "vx/record_reader.h"

namespace vexalune::shell {

using vx::Json;
namespace reader = vx::reader;

namespace {

// A report field: absent (or left out at the end of the array form) keeps
// its default; present, it must have its type, null included.
template <class T>
reader::Field report_field(std::string_view key, T& target) {
  // The lambda keeps a reference to the target, so the target must outlive the returned Field.
  return reader::Field{key, false, true,
                       [&target](const Json& v) { return reader::read_value(v, target); }};
}

// Reads the nested object into the existing struct: {"copy":true} turns on copy and leaves the
// other three at their defaults.
reader::Field note_commands_field(MenuNoteCommands& commands) {
  return reader::Field{"noteCommands", false, true, [&commands](const Json& v) {
                         return reader::read_record(
                             v, "MenuNoteCommands",
                             {
                                 report_field("move", commands.move),
                                 report_field("duplicate", commands.duplicate),
                                 report_field("copy", commands.copy),
                                 report_field("delete", commands.delete_note),
                             });
                       }};
}

std::mutex& state_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold state_mutex() for as long as they use the returned reference.
MenuUiState& shared_state() {
  static MenuUiState state;
  return state;
}

}  // namespace

std::optional<MenuUiState> read_menu_ui_state(std::string_view json) {
  vx::JsonParse parsed = vx::parse_json(json);
  if (!std::holds_alternative<Json>(parsed)) return std::nullopt;
  // Checked on the original text, as a separate step from parsing, because a repeated key makes
  // the report unreadable.
  if (vx::has_duplicate_keys(json)) return std::nullopt;
  MenuUiState state;
  // The array form is read by position, so these entries must stay in this order; one inserted in
  // the middle would shift those after it.
  const reader::Error error = reader::read_record(
      std::get<Json>(parsed), "MenuUiState",
      {
          report_field("sidebarCollapsed", state.sidebar_collapsed),
          report_field("noteListCollapsed", state.note_list_collapsed),
          report_field("textSize", state.text_size),
          report_field("hasSelectedNote", state.has_selected_note),
          report_field("noteInTrash", state.note_in_trash),
          report_field("noteArchived", state.note_archived),
          note_commands_field(state.note_commands),
          report_field("noteDeleteLabel", state.note_delete_label),
          report_field("openInNewWindowEnabled", state.open_in_new_window_enabled),
          report_field("archiveEnabled", state.archive_enabled),
          report_field("exportHtmlEnabled", state.export_html_enabled),
          report_field("archiveLabel", state.archive_label),
          report_field("newNoteEnabled", state.new_note_enabled),
          report_field("newFolderEnabled", state.new_folder_enabled),
          report_field("importEnabled", state.import_enabled),
          report_field("formatEnabled", state.format_enabled),
      });
  // Fields read before the error are thrown away with the local state:
  // {"textSize":"large","formatEnabled":null} gives none, not a state with the large size.
  if (error) return std::nullopt;
  return state;
}

MenuUiState current_menu_ui_state() {
  std::lock_guard lock(state_mutex());
  // The copy is made before the lock is released, so the caller can use it without locking.
  return shared_state();
}

bool store_menu_ui_state(MenuUiState state) {
  std::lock_guard lock(state_mutex());
  // Comparing and replacing under one lock means that, of two equal reports stored at once, at
  // most one returns true.
  if (shared_state() == state) return false;
  shared_state() = std::move(state);
  return true;
}

}  // namespace vexalune::shell
