/*
 * Builds the menu bar from a state report and a window list, then checks labels, enabled flags,
 * check marks, keys and order. Most tests flatten the nested entries into a map by id, change one
 * part of the state and compare the result with the defaults. Others walk the bar itself, because
 * order, separators and standard items are lost in the map. The translation of accelerators into
 * GTK notation is checked on its own at the end.
 */
#include "menu_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

// Walks depth first and copies each custom entry under its id. Should an id occur twice, the later
// entry replaces the earlier one, so the map size counts distinct ids.
void collect(const std::vector<MenuEntry>& entries, std::map<std::string, MenuEntry>& out) {
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntryKind::Custom) out[e.id] = e;
    collect(e.children, out);
  }
}

// The entries are copies, so the result stays valid after the bar is gone. Callers rely on this
// when they pass a freshly built temporary bar.
std::map<std::string, MenuEntry> custom_items(const std::vector<Menu>& bar) {
  std::map<std::string, MenuEntry> items;
  for (const Menu& menu : bar) collect(menu.entries, items);
  return items;
}

// Returns a reference into bar, so the bar must outlive it: pass a named vector, not a temporary.
// A missing title throws, which fails the calling test instead of handing back a dummy menu.
const Menu& menu_named(const std::vector<Menu>& bar, const std::string& title) {
  for (const Menu& menu : bar) {
    if (menu.title == title) return menu;
  }
  throw std::runtime_error("no menu " + title);
}

// The items that are off until a report turns them on. Both HTML export items are listed, since
// they share one report field.
const std::vector<std::string> kStateDependent = {
    "file_export_note_html", "note_open_window", "note_move",  "note_duplicate", "note_copy",
    "note_archive",          "note_export_html", "note_delete"};

TEST(MenuModel, DefaultsBeforeAnyReport) {
  const std::vector<Menu> bar = build_menu_model(MenuUiState{}, {});
  std::vector<std::string> titles;
  for (const Menu& m : bar) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Vexalune", "File", "Edit", "Format", "View", "Note",
                                              "Go", "Window", "Help"}));
  auto items = custom_items(bar);
  // Counted before the lookups below: operator[] on a missing id would insert a blank entry and
  // change the size.
  EXPECT_EQ(items.size(), 42u);
  EXPECT_EQ(items["toggle_sidebar"].label, "Hide Sidebar");
  EXPECT_EQ(items["toggle_note_list"].label, "Hide Note List");
  EXPECT_EQ(items["note_archive"].label, "Archive");
  EXPECT_EQ(items["note_delete"].label, "Move to Trash");
  // checked is an optional, so comparing it with false also demands that it is set; an item
  // without a check mark would fail here.
  EXPECT_EQ(items["text_size_small"].checked, false);
  EXPECT_EQ(items["text_size_medium"].checked, true);
  EXPECT_EQ(items["text_size_large"].checked, false);
  for (const auto& [id, item] : items) {
    const bool depends =
        std::find(kStateDependent.begin(), kStateDependent.end(), id) != kStateDependent.end();
    // Exactly the listed ids start disabled: 8 of the 42, which leaves 34 enabled. An item added
    // to the menu with another default has to be entered in the list.
    EXPECT_EQ(item.enabled, !depends) << id;
    if (!id.starts_with("text_size_")) {
      EXPECT_FALSE(item.checked.has_value()) << id;
    }
  }
}

TEST(MenuModel, EachReportFieldEnablesItsItems) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(MenuUiState&);
    std::vector<std::string> enabled;
  };
  // Each row sets one field and names all state-dependent items that must come on. The last row
  // sets three fields that describe the selected note and expects no item to change: enabling
  // follows the explicit command fields, not the selection.
  const std::vector<Case> cases = {
      {"move", [](MenuUiState& s) { s.note_commands.move = true; }, {"note_move"}},
      {"duplicate", [](MenuUiState& s) { s.note_commands.duplicate = true; }, {"note_duplicate"}},
      {"copy", [](MenuUiState& s) { s.note_commands.copy = true; }, {"note_copy"}},
      {"delete", [](MenuUiState& s) { s.note_commands.delete_note = true; }, {"note_delete"}},
      {"open in new window",
       [](MenuUiState& s) { s.open_in_new_window_enabled = true; },
       {"note_open_window"}},
      {"archive", [](MenuUiState& s) { s.archive_enabled = true; }, {"note_archive"}},
      {"export html",
       [](MenuUiState& s) { s.export_html_enabled = true; },
       {"file_export_note_html", "note_export_html"}},
      {"kept fields change nothing",
       [](MenuUiState& s) {
         s.has_selected_note = true;
         s.note_in_trash = true;
         s.note_archived = true;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuUiState state;
    c.set(state);
    auto items = custom_items(build_menu_model(state, {}));
    // Goes through the whole list rather than the expected ids, so a field that enables one item
    // too many fails too.
    for (const std::string& id : kStateDependent) {
      const bool expected = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
      EXPECT_EQ(items[id].enabled, expected) << id;
    }
  }
}

// A library that cannot be written: the items that would write are off,
// every other one as it was.
TEST(MenuModel, TheWritingItemsFollowTheirReportFields) {
  struct Case {
    const char* name;
    void (*set)(MenuUiState&);
    std::vector<std::string> disabled;
  };
  // One flag governs all fifteen, the table commands included.
  const std::vector<std::string> formats = {"format_heading",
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
                                            "format_table_delete"};
  const std::vector<Case> cases = {
      {"new note", [](MenuUiState& s) { s.new_note_enabled = false; }, {"new_note"}},
      {"new folder", [](MenuUiState& s) { s.new_folder_enabled = false; }, {"new_folder"}},
      {"import", [](MenuUiState& s) { s.import_enabled = false; }, {"import_library"}},
      {"format", [](MenuUiState& s) { s.format_enabled = false; }, formats},
  };
  // The baseline with default state. It is const, so lookups use at(), which throws on an unknown
  // id instead of inserting it.
  const auto before = custom_items(build_menu_model(MenuUiState{}, {}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuUiState state;
    c.set(state);
    auto items = custom_items(build_menu_model(state, {}));
    for (const auto& [id, item] : items) {
      const bool off = std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
      // Items outside the row keep their baseline value, which is not always true. With
      // new_note_enabled off, new_note must be false, format_bold stays true and note_delete stays
      // false as before.
      EXPECT_EQ(item.enabled, off ? false : before.at(id).enabled) << id;
      // Disabling an item must not drop or change its key.
      EXPECT_EQ(item.accelerator, before.at(id).accelerator) << id;
    }
  }
}

TEST(MenuModel, TitlesFollowTheReport) {
  MenuUiState state;
  state.sidebar_collapsed = true;
  state.note_list_collapsed = true;
  // The archive and delete labels are taken from the report as they are, while the two toggle
  // labels are derived from the collapsed flags.
  state.archive_label = "Unarchive";
  state.note_delete_label = "Restore from Trash";
  auto items = custom_items(build_menu_model(state, {}));
  EXPECT_EQ(items["toggle_sidebar"].label, "Show Sidebar");
  EXPECT_EQ(items["toggle_note_list"].label, "Show Note List");
  EXPECT_EQ(items["note_archive"].label, "Unarchive");
  EXPECT_EQ(items["note_delete"].label, "Restore from Trash");
}

TEST(MenuModel, TextSizeChecksExactlyOneOrNone) {
  struct Case {
    std::string size;
    bool small, medium, large;
  };
  // An empty size means medium. Otherwise the match is exact, without case folding or trimming,
  // and an unknown value such as huge leaves all three unchecked rather than falling back to
  // medium.
  const std::vector<Case> cases = {
      {"", false, true, false},        {"small", true, false, false},
      {"medium", false, true, false},  {"large", false, false, true},
      {"Large", false, false, false},  {"huge", false, false, false},
      {" small", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("textSize '" + c.size + "'");
    MenuUiState state;
    state.text_size = c.size;
    auto items = custom_items(build_menu_model(state, {}));
    // All three compare an optional with a bool, so each size item must carry a check state even
    // when it is off.
    EXPECT_EQ(items["text_size_small"].checked, c.small);
    EXPECT_EQ(items["text_size_medium"].checked, c.medium);
    EXPECT_EQ(items["text_size_large"].checked, c.large);
  }
}

TEST(MenuModel, WindowMenuListsLibraryWindowsAfterMinimize) {
  // Note windows are filtered out and the rest sorted as text, so main-10 comes before main-2
  // because '1' sorts before '2'.
  const auto windows = library_windows({"main-2", "main", "note-x", "main-10"});
  const std::vector<Menu> bar = build_menu_model(MenuUiState{}, windows);
  const Menu& menu = menu_named(bar, "Window");
  // Minimize plus three library windows. This has to stop the test on failure, since the lines
  // below index up to entry 3.
  ASSERT_EQ(menu.entries.size(), 4u);
  EXPECT_EQ(menu.entries[0].kind, MenuEntryKind::Standard);
  EXPECT_EQ(menu.entries[0].standard, StandardItem::Minimize);
  // The number in the title comes from the label: main-10 becomes "Vexalune 10", and main has no
  // number.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"window_focus:main", "Vexalune"},
      {"window_focus:main-10", "Vexalune 10"},
      {"window_focus:main-2", "Vexalune 2"}};
  // The offset of one skips Minimize.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(menu.entries[i + 1].id, expected[i].first);
    EXPECT_EQ(menu.entries[i + 1].label, expected[i].second);
    EXPECT_TRUE(menu.entries[i + 1].enabled);
    EXPECT_TRUE(menu.entries[i + 1].accelerator.empty());
  }
}

TEST(MenuModel, AcceleratorsOfCustomItems) {
  const std::map<std::string, std::string> expected = {
      {"settings", "<Control>comma"},
      {"new_note", "<Control>n"},
      {"new_window", "<Control><Shift>n"},
      {"new_folder", "<Control><Alt>n"},
      {"find", "<Control>f"},
      {"format_bold", "<Control>b"},
      {"format_italic", "<Control>i"},
      {"toggle_sidebar", "F9"},
      {"toggle_note_list", "<Control><Shift>s"},
      {"command_palette", "<Control>k"},
  };
  for (const auto& [id, item] : custom_items(build_menu_model(MenuUiState{}, {}))) {
    auto it = expected.find(id);
    // Items outside the table must have no accelerator, so giving one a key means adding it here.
    EXPECT_EQ(item.accelerator, it == expected.end() ? "" : it->second) << id;
  }
}

// One key, one item: GTK would run only the first of two items on a key,
// and Ctrl+S stays free so that a habitual save does nothing.
TEST(MenuModel, EveryAcceleratorIsItsOwnKey) {
  // Maps each accelerator to the item that claimed it first.
  std::map<std::string, std::string> owner;
  const std::vector<Menu> bar = build_menu_model(MenuUiState{}, {});
  // Pointers into bar, which therefore must stay alive and unchanged during the walk. The vector
  // serves as a stack in place of recursion.
  std::vector<const MenuEntry*> pending;
  for (const Menu& menu : bar) {
    for (const MenuEntry& e : menu.entries) pending.push_back(&e);
  }
  while (!pending.empty()) {
    // The reference is to the entry in bar, not to the stack slot, so it survives the pop and the
    // pushes that follow.
    const MenuEntry& e = *pending.back();
    pending.pop_back();
    for (const MenuEntry& child : e.children) pending.push_back(&child);
    if (e.accelerator.empty()) continue;
    // Standard entries compete for keys as well; they are named by their label in the failure
    // message.
    const std::string name = e.kind == MenuEntryKind::Custom ? e.id : e.label;
    // emplace leaves an existing owner in place, so on a clash the message can name both items.
    const auto [it, fresh] = owner.emplace(e.accelerator, name);
    EXPECT_TRUE(fresh) << e.accelerator << " is taken by " << it->second << " and " << name;
  }
  EXPECT_EQ(owner.count("<Control>s"), 0u);
  EXPECT_EQ(owner.at("F9"), "toggle_sidebar");
  EXPECT_EQ(owner.at("<Control><Shift>s"), "toggle_note_list");
  EXPECT_EQ(owner.at("<Control>b"), "format_bold");
}

TEST(MenuModel, SidebarItemKeepsItsKeyWhenCollapsed) {
  MenuUiState collapsed;
  collapsed.sidebar_collapsed = true;
  collapsed.note_list_collapsed = true;
  // at() is needed on the const map, and a missing item throws instead of comparing a blank entry.
  const auto items = custom_items(build_menu_model(collapsed, {}));
  EXPECT_EQ(items.at("toggle_sidebar").label, "Show Sidebar");
  EXPECT_EQ(items.at("toggle_sidebar").accelerator, "F9");
  EXPECT_EQ(items.at("toggle_note_list").label, "Show Note List");
  EXPECT_EQ(items.at("toggle_note_list").accelerator, "<Control><Shift>s");
}

TEST(MenuModel, StandardItemsForThisPlatform) {
  std::vector<StandardItem> seen;
  std::map<StandardItem, std::string> accelerators;
  for (const Menu& menu : build_menu_model(MenuUiState{}, {})) {
    for (const MenuEntry& e : menu.entries) {
      // Looks at the top level of each menu and does not descend into children, so a standard item
      // inside a submenu would not be seen.
      if (e.kind != MenuEntryKind::Standard) continue;
      seen.push_back(e.standard);
      accelerators[e.standard] = e.accelerator;
    }
  }
  using S = StandardItem;
  // The order matters: it is the order of the menus from left to right and of the entries within
  // each.
  EXPECT_EQ(seen, (std::vector<S>{S::About, S::Quit, S::CloseWindow, S::Undo, S::Redo, S::Cut,
                                  S::Copy, S::Paste, S::SelectAll, S::FullScreen, S::Minimize}));
  EXPECT_EQ(accelerators[S::Quit], "<Control>q");
  EXPECT_EQ(accelerators[S::CloseWindow], "<Control>w");
  EXPECT_EQ(accelerators[S::SelectAll], "<Control>a");
}

TEST(MenuModel, SeparatorsOnlyBetweenItems) {
  for (const Menu& menu : build_menu_model(MenuUiState{}, {})) {
    SCOPED_TRACE(menu.title);
    // front() and back() are undefined on an empty vector, so an empty menu must end the test
    // here.
    ASSERT_FALSE(menu.entries.empty());
    EXPECT_NE(menu.entries.front().kind, MenuEntryKind::Separator);
    EXPECT_NE(menu.entries.back().kind, MenuEntryKind::Separator);
    // Starts at 1 because each entry is compared with the one before it.
    for (std::size_t i = 1; i < menu.entries.size(); ++i) {
      EXPECT_FALSE(menu.entries[i].kind == MenuEntryKind::Separator &&
                   menu.entries[i - 1].kind == MenuEntryKind::Separator)
          << "two separators at " << i;
    }
  }
}

TEST(GtkAccelerator, TranslatesShellAccelerators) {
  // Modifiers come out in a fixed order however they were written: Shift+CmdOrCtrl+K gives
  // <Control><Shift>k. Ctrl together with CmdOrCtrl collapses into one <Control>. Letters become
  // lower case and the comma gets its key name, while function keys keep their capital F.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CmdOrCtrl+N", "<Control>n"},
      {"CmdOrCtrl+Shift+N", "<Control><Shift>n"},
      {"CmdOrCtrl+Alt+N", "<Control><Alt>n"},
      {"CmdOrCtrl+,", "<Control>comma"},
      {"Ctrl+CmdOrCtrl+S", "<Control>s"},
      {"Shift+CmdOrCtrl+K", "<Control><Shift>k"},
      {"F11", "F11"},
      {"F9", "F9"},
      {"Shift+F9", "<Shift>F9"},
  };
  for (const auto& [shell, gtk] : cases) EXPECT_EQ(gtk_accelerator(shell), gtk) << shell;
}

}  // namespace
}  // namespace vexalune::shell
