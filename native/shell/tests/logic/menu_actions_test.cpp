#include "menu_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

TEST(ClassifyMenuItem, NativeItemsAndForwardedActions) {
  using K = MenuCommand::Kind;
  struct Case {
    std::string id;
    MenuCommand expected;
  };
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

TEST(ClassifyMenuItem, ForwardsExactlyTheThirtyEightActions) {
  const std::vector<std::string> ids = {"new_note",
                                        "settings",
                                        "new_folder",
                                        "import_library",
                                        "export_library",
                                        "find",
                                        "toggle_sidebar",
                                        "toggle_note_list",
                                        "text_size_small",
                                        "text_size_medium",
                                        "text_size_large",
                                        "note_move",
                                        "note_duplicate",
                                        "note_copy",
                                        "note_delete",
                                        "note_open_window",
                                        "note_archive",
                                        "note_export_html",
                                        "command_palette",
                                        "go_to_note",
                                        "go_to_folder",
                                        "back_to_note_list",
                                        "keyboard_shortcuts",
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
                                        "format_table_delete"};
  int format = 0;
  for (const std::string& id : ids) {
    EXPECT_EQ(classify_menu_item(id), (MenuCommand{MenuCommand::Kind::Forward, id}));
    if (is_format_action(id)) ++format;
  }
  EXPECT_EQ(format, 15);
}

TEST(MenuActionTarget, FocusedLibraryWindowElseLastOne) {
  struct Case {
    const char* name;
    std::vector<WindowFocus> windows;
    std::string action;
    std::optional<std::string> target;
  };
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
  EXPECT_EQ(menu_action_payload("note_export_html"), R"({"action":"note_export_html"})");
}

}  // namespace
}  // namespace vexalune::shell
