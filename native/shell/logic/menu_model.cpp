/*
 * Builds the menu bar as plain data, without calling GTK. build_menu_model makes a fresh tree on
 * each call from the reported interface state and the open library windows, using small helpers
 * that each fill in one kind of entry. Accelerators of custom items pass through gtk_accelerator,
 * while standard items bring theirs in GTK form already. The custom ids are the strings that
 * classify_menu_item recognises, so an id changed here has to change there too.
 */
#include "menu_model.h"

#include <cctype>

#include "vx/ascii.h"

namespace vexalune::shell {

namespace {

// GTK knows these punctuation keys by name, so "CmdOrCtrl+," has to end as "<Control>comma".
// Longer names such as "F9" pass through with their case kept.
std::string key_name(std::string_view key) {
  if (key == ",") return "comma";
  if (key == ".") return "period";
  if (key == "/") return "slash";
  // Single keys are lower-case in GTK's names; named keys ("Left") are not.
  return key.size() == 1 ? vx::ascii::to_lower(key) : std::string(key);
}

// The accelerator is given in the shell's form, such as "CmdOrCtrl+N", and converted here. Leaving
// it empty gives an entry without a shortcut.
MenuEntry custom(std::string id, std::string label, std::string_view accelerator = {},
                 bool enabled = true) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Custom;
  entry.id = std::move(id);
  entry.label = std::move(label);
  entry.accelerator = accelerator.empty() ? std::string() : gtk_accelerator(accelerator);
  entry.enabled = enabled;
  return entry;
}

// Setting `checked` even to false is what marks the entry as a check item; an unset value means an
// ordinary item.
MenuEntry check(std::string id, std::string label, bool checked) {
  MenuEntry entry = custom(std::move(id), std::move(label));
  entry.checked = checked;
  return entry;
}

// The accelerator is stored as given, so it must already be GTK text such as "<Control>q". The
// entry has no id: `standard` tells which action it stands for.
MenuEntry standard(StandardItem item, std::string label, std::string accelerator = {}) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Standard;
  entry.standard = item;
  entry.label = std::move(label);
  entry.accelerator = std::move(accelerator);
  return entry;
}

MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Separator;
  return entry;
}

MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
  MenuEntry entry;
  entry.kind = MenuEntryKind::Submenu;
  entry.label = std::move(label);
  entry.children = std::move(children);
  return entry;
}

// An empty label means the interface has reported none yet or reported an empty one, and a menu
// item needs some text.
std::string or_default(const std::string& text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

// Splits the text at each "+", collects the modifiers as flags and keeps the remaining part as the
// key. "CmdOrCtrl+Shift+N" sets control and shift, then the key "n", and gives
// "<Control><Shift>n".
std::string gtk_accelerator(std::string_view accelerator) {
  bool control = false, shift = false, alt = false;
  std::string key;
  while (!accelerator.empty()) {
    // The search starts at the second character, so a part is at least one character long and a
    // "+" in first place is read as the key: "Ctrl++" splits into "Ctrl" and "+".
    const std::size_t plus = accelerator.find('+', 1);
    const std::string_view part = accelerator.substr(0, plus);
    accelerator =
        plus == std::string_view::npos ? std::string_view() : accelerator.substr(plus + 1);
    if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control" || part == "Cmd") {
      control = true;
    } else if (part == "Shift") {
      shift = true;
    } else if (part == "Alt" || part == "Option") {
      alt = true;
    } else {
      // A part that is no known modifier becomes the key, and a later one replaces an earlier one.
      key = key_name(part);
    }
  }
  std::string gtk;
  // Modifiers come out in a fixed order whatever the input order, so "Shift+Ctrl+N" and
  // "Ctrl+Shift+N" give the same text.
  if (control) gtk += "<Control>";
  if (shift) gtk += "<Shift>";
  if (alt) gtk += "<Alt>";
  return gtk + key;
}

// The order of the push_back calls is the order of the menus in the bar. Entries built without an
// enabled argument stay on whatever the state says.
std::vector<Menu> build_menu_model(const MenuUiState& state,
                                   const std::vector<LibraryWindow>& windows) {
  const MenuNoteCommands& note = state.note_commands;
  std::vector<Menu> bar;

  bar.push_back({std::string(kAppName),
                 {
                     standard(StandardItem::About, "About " + std::string(kAppName)),
                     custom("check_updates", "Check for Updates…"),
                     separator(),
                     custom("settings", "Settings…", "CmdOrCtrl+,"),
                     custom("sync_now", "Sync Now"),
                     separator(),
                     standard(StandardItem::Quit, "Quit " + std::string(kAppName), "<Control>q"),
                 }});

  // New Note, New Folder and Import follow flags that start as true, so they work before the first
  // report. Exporting a note starts off, because its flag defaults to false.
  bar.push_back(
      {"File",
       {
           custom("new_note", "New Note", "CmdOrCtrl+N", state.new_note_enabled),
           custom("new_window", "New Window", "CmdOrCtrl+Shift+N"),
           separator(),
           custom("new_folder", "New Folder", "CmdOrCtrl+Alt+N", state.new_folder_enabled),
           standard(StandardItem::CloseWindow, "Close Window", "<Control>w"),
           separator(),
           custom("import_library", "Import…", {}, state.import_enabled),
           custom("export_library", "Export…"),
           custom("file_export_note_html", "Export Note as HTML", {}, state.export_html_enabled),
       }});

  bar.push_back({"Edit",
                 {
                     standard(StandardItem::Undo, "Undo", "<Control>z"),
                     standard(StandardItem::Redo, "Redo", "<Control><Shift>z"),
                     separator(),
                     standard(StandardItem::Cut, "Cut", "<Control>x"),
                     standard(StandardItem::Copy, "Copy", "<Control>c"),
                     standard(StandardItem::Paste, "Paste", "<Control>v"),
                     separator(),
                     standard(StandardItem::SelectAll, "Select All", "<Control>a"),
                     separator(),
                     custom("find", "Find…", "CmdOrCtrl+F"),
                 }});

  // Every format item changes the note: all off together.
  auto format = [&state](std::string id, std::string label, std::string_view accelerator = {}) {
    // Passing the flag here keeps a single format item from being left on by mistake. The lambda
    // holds `state` by reference and is used only within this call.
    return custom(std::move(id), std::move(label), accelerator, state.format_enabled);
  };
  bar.push_back({"Format",
                 {
                     format("format_heading", "Heading"),
                     format("format_bold", "Bold", "CmdOrCtrl+B"),
                     format("format_italic", "Italic", "CmdOrCtrl+I"),
                     separator(),
                     format("format_bullet_list", "Bulleted List"),
                     format("format_ordered_list", "Numbered List"),
                     format("format_task_list", "Checklist"),
                     format("format_blockquote", "Quote"),
                     separator(),
                     format("format_link", "Link…"),
                     format("format_image", "Insert Image…"),
                     format("format_insert_table", "Insert Table"),
                     separator(),
                     format("format_table_add_row", "Add Table Row"),
                     format("format_table_delete_row", "Remove Table Row"),
                     format("format_table_add_column", "Add Table Column"),
                     format("format_table_delete_column", "Remove Table Column"),
                     format("format_table_delete", "Delete Table"),
                 }});

  // An empty size, as before the first report, checks Medium. A value other than the three known
  // ones checks none of them.
  const std::string& size = state.text_size;
  bar.push_back(
      {"View",
       {
           // F9 as in GNOME's own applications: Control with Ctrl+S would be
           // Ctrl+S here, a save key that must not hide the sidebar.
           custom("toggle_sidebar", state.sidebar_collapsed ? "Show Sidebar" : "Hide Sidebar",
                  "F9"),
           custom("toggle_note_list",
                  state.note_list_collapsed ? "Show Note List" : "Hide Note List",
                  "CmdOrCtrl+Shift+S"),
           separator(),
           submenu("Text Size",
                   {
                       check("text_size_small", "Small", size == "small"),
                       check("text_size_medium", "Medium", size == "medium" || size.empty()),
                       check("text_size_large", "Large", size == "large"),
                   }),
           separator(),
           standard(StandardItem::FullScreen, "Enter Full Screen", "F11"),
       }});

  // Move, Duplicate, Copy and Delete each follow their own flag in the nested note commands, while
  // the other items use flags of the state itself. The archive and delete labels come from the
  // interface, with fallbacks for an empty text.
  bar.push_back(
      {"Note",
       {
           custom("note_open_window", "Open in New Window", {}, state.open_in_new_window_enabled),
           separator(),
           custom("note_move", "Move to Folder…", {}, note.move),
           custom("note_duplicate", "Duplicate", {}, note.duplicate),
           custom("note_copy", "Copy", {}, note.copy),
           custom("note_archive", or_default(state.archive_label, "Archive"), {},
                  state.archive_enabled),
           separator(),
           custom("note_export_html", "Export as HTML", {}, state.export_html_enabled),
           separator(),
           custom("note_delete", or_default(state.note_delete_label, "Move to Trash"), {},
                  note.delete_note),
       }});

  bar.push_back({"Go",
                 {
                     custom("command_palette", "Command Palette", "CmdOrCtrl+K"),
                     separator(),
                     custom("go_to_note", "Go to Note…"),
                     custom("go_to_folder", "Go to Folder…"),
                     separator(),
                     custom("back_to_note_list", "Back to Note List"),
                 }});

  Menu window{"Window", {standard(StandardItem::Minimize, "Minimize", "<Control>m")}};
  // Each library window gets an entry whose id carries its label: label "x" gives
  // "window_focus:x", and classify_menu_item cuts the prefix off again to find the window. The
  // title is only shown, so two windows may share one.
  for (const LibraryWindow& w : windows) {
    window.entries.push_back(custom("window_focus:" + w.label, w.title));
  }
  // Moved only after the loop has added the windows, since `window` must not be relied on
  // afterwards.
  bar.push_back(std::move(window));

  bar.push_back({"Help", {custom("keyboard_shortcuts", "Keyboard Shortcuts")}});
  return bar;
}

}  // namespace vexalune::shell
