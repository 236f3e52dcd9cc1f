/*
 * Follows a menu click from item id to receiving window. An id is first classified as native,
 * forwarded or ignored; a forwarded action then gets a target window picked from the focus list
 * and is wrapped in a small JSON object. One test feeds the ids of the real menu model through the
 * classifier, so the two cannot drift apart unnoticed.
 */
#include "menu_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "menu_model.h"

namespace vexalune::shell {
namespace {

TEST(ClassifyMenuItem, NativeItemsAndForwardedActions) {
  using K = MenuCommand::Kind;
  struct Case {
    std::string id;
    MenuCommand expected;
  };
  // Window focus ids carry the window label after the colon, and an empty label is still a focus
  // command. Two export ids lead to one action, note_export_html. Matching is exact: New_note and
  // format_underline look close to known ids and are ignored, as is quit, which is no custom item.
  const std::vector<Case> cases = {
      {"window_focus:main-2", {K::FocusWindow, "main-2"}},
      {"window_focus:", {K::FocusWindow, ""}},
      {"sync_now", {K::SyncNow, ""}},
      {"check_updates", {K::CheckUpdates, ""}},
      {"new_window", {K::NewWindow, ""}},
      {"file_export_note_html", {K::Forward, "note_export_html"}},
      {"note_export_html", {K::Forward, "note_export_html"}},
      {"new_note", {K::Forward, "new_note"}},
      {"keyboard_shortcuts", {K::Forward, "keyboard_shortcuts"}},
      {"text_size_large", {K::Forward, "text_size_large"}},
      {"format_table_delete_column", {K::Forward, "format_table_delete_column"}},
      {"format_heading", {K::Forward, "format_heading"}},
      {"quit", {K::Ignore, ""}},
      {"New_note", {K::Ignore, ""}},
      {"format_underline", {K::Ignore, ""}},
      {"", {K::Ignore, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_menu_item(c.id), c.expected) << c.id;
}

// Appends to out in menu order and keeps duplicates. It descends into the children of entries of
// other kinds too, so items inside submenus are found.
void collect_custom_ids(const std::vector<MenuEntry>& entries, std::vector<std::string>& out) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntryKind::Custom) out.push_back(entry.id);
    collect_custom_ids(entry.children, out);
  }
}

// Every custom item of the menu bar does something: handled natively or
// forwarded to a library window. The ids come from the menu model itself.
TEST(ClassifyMenuItem, EveryCustomItemOfTheMenuBarIsHandled) {
  // Two open windows, so that the Window menu contributes two focus items to the native count.
  const std::vector<LibraryWindow> windows = {{"main", "Vexalune"}, {"main-2", "Vexalune"}};
  std::vector<std::string> ids;
  for (const Menu& menu : build_menu_model(MenuUiState{}, windows)) {
    collect_custom_ids(menu.entries, ids);
  }
  // A set, because two menu items may forward the same action and should count once here.
  std::set<std::string> forwarded;
  int native = 0;
  for (const std::string& id : ids) {
    const MenuCommand command = classify_menu_item(id);
    EXPECT_NE(command.kind, MenuCommand::Kind::Ignore) << id;
    if (command.kind == MenuCommand::Kind::Forward) {
      forwarded.insert(command.argument);
    } else {
      ++native;
    }
  }
  // Sync Now, Check for Updates, New Window and one item per open window.
  EXPECT_EQ(native, 5);
  // The bar has 42 custom items without windows and 44 with these two. Taking off the 5 native
  // ones leaves 39 ids, and the two HTML export items share one action, which makes 38.
  EXPECT_EQ(forwarded.size(), 38u);
  const auto format = std::count_if(forwarded.begin(), forwarded.end(),
                                    [](const std::string& id) { return is_format_action(id); });
  EXPECT_EQ(format, 15);
}

TEST(MenuActionTarget, FocusedLibraryWindowElseLastOne) {
  struct Case {
    const char* name;
    std::vector<WindowFocus> windows;
    std::string action;
    std::optional<std::string> target;
  };
  // Last means last in the given list, not highest number: main-3 before main gives main. A
  // focused note window does not receive general actions such as note_move, which go to the last
  // library window. Format actions differ: with a note window focused they go nowhere, yet with
  // nothing focused they fall back like the others.
  const std::vector<Case> cases = {
      {"second of two has focus", {{"main", false}, {"main-2", true}}, "new_note", "main-2"},
      {"first of two has focus", {{"main", true}, {"main-2", false}}, "new_note", "main"},
      {"none focused: last library window",
       {{"main-3", false}, {"main", false}, {"note-a", false}},
       "new_note",
       "main"},
      {"note window focused: last library window",
       {{"main", false}, {"note-a", true}, {"main-2", false}},
       "note_move",
       "main-2"},
      {"only note windows", {{"note-a", true}, {"note-b", false}}, "new_note", std::nullopt},
      {"no windows", {}, "find", std::nullopt},
      {"format with library focus", {{"main", false}, {"main-2", true}}, "format_bold", "main-2"},
      {"format while a note window has focus",
       {{"main", false}, {"note-a", true}},
       "format_bold",
       std::nullopt},
      {"format with nothing focused", {{"main", false}, {"note-a", false}}, "format_link", "main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menu_action_target(c.windows, c.action), c.target);
  }
}

TEST(MenuActionPayload, IsTheActionObject) {
  // Compares the exact text, so added spaces or further keys would fail as well.
  EXPECT_EQ(menu_action_payload("note_export_html"), R"({"action":"note_export_html"})");
}

}  // namespace
}  // namespace vexalune::shell
