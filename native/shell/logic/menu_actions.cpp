/*
 * Decides what a chosen menu item does and which window hears of it. classify_menu_item turns an
 * item id into a command; for a Forward command, menu_action_target picks a library window from
 * the open ones and menu_action_payload builds the JSON to send. The Format ids form a list of
 * their own because they are both forwarded and, in menu_action_target, held back while a note
 * window has the focus.
 */
#include "menu_actions.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "window_rules.h"

namespace vexalune::shell {

namespace {

constexpr std::array<std::string_view, 23> kMainWindowActions = {
    "new_note",          "settings",           "new_folder",
    "import_library",    "export_library",     "find",
    "toggle_sidebar",    "toggle_note_list",   "text_size_small",
    "text_size_medium",  "text_size_large",    "note_move",
    "note_duplicate",    "note_copy",          "note_delete",
    "note_open_window",  "note_archive",       "note_export_html",
    "command_palette",   "go_to_note",         "go_to_folder",
    "back_to_note_list", "keyboard_shortcuts",
};

constexpr std::array<std::string_view, 15> kFormatActions = {
    "format_heading",
    "format_bold",
    "format_italic",
    "format_bullet_list",
    "format_ordered_list",
    "format_task_list",
    "format_blockquote",
    "format_link",
    "format_image",
    "format_insert_table",
    "format_table_add_row",
    "format_table_delete_row",
    "format_table_add_column",
    "format_table_delete_column",
    "format_table_delete",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

MenuCommand classify_menu_item(std::string_view id) {
  using Kind = MenuCommand::Kind;
  constexpr std::string_view kFocusPrefix = "window_focus:";
  // The rest of the id is taken as the label unchanged, so "window_focus:a:b" gives the label
  // "a:b".
  if (id.starts_with(kFocusPrefix)) {
    return {Kind::FocusWindow, std::string(id.substr(kFocusPrefix.size()))};
  }
  if (id == "sync_now") return {Kind::SyncNow, {}};
  if (id == "check_updates") return {Kind::CheckUpdates, {}};
  if (id == "new_window") return {Kind::NewWindow, {}};
  // The File menu's item has an id of its own but forwards the same action as the Note menu's, so
  // the interface handles one action for both.
  if (id == "file_export_note_html") return {Kind::Forward, "note_export_html"};
  if (contains(kMainWindowActions, id) || contains(kFormatActions, id)) {
    return {Kind::Forward, std::string(id)};
  }
  // An id in neither list is dropped here, so a new forwarded item needs an entry in one of the
  // arrays above.
  return {Kind::Ignore, {}};
}

bool is_format_action(std::string_view action) {
  return contains(kFormatActions, action);
}

std::optional<std::string> menu_action_target(const std::vector<WindowFocus>& windows,
                                              std::string_view action) {
  if (is_format_action(action)) {
    for (const WindowFocus& w : windows) {
      if (w.focused && !is_library_label(w.label)) return std::nullopt;
    }
  }
  // With library windows A and B listed in that order and a focused note window, "find" goes to B,
  // while "format_bold" has already returned none. Without any library window the result is none
  // for every action.
  const WindowFocus* last = nullptr;
  for (const WindowFocus& w : windows) {
    if (!is_library_label(w.label)) continue;
    if (w.focused) return w.label;
    last = &w;
  }
  if (last == nullptr) return std::nullopt;
  return last->label;
}

std::string menu_action_payload(std::string_view action) {
  nlohmann::ordered_json payload;
  payload["action"] = std::string(action);
  // Invalid UTF-8 in the action is replaced rather than making dump throw. The -1 keeps the JSON
  // on one line.
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vexalune::shell
