/*
 * Covers the way of a JSON state report into the menu: parsing it, then keeping it as the current
 * state. Parsing yields a full state with defaults for absent fields, or nothing at all when any
 * part is unreadable. The stored state is shared by the whole process, so the tests that change it
 * put the defaults back at the end.
 */
#include "menu_ui_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

TEST(ReadMenuUiState, MissingKeysTakeDefaults) {
  const auto state = read_menu_ui_state(R"({"sidebarCollapsed": true})");
  ASSERT_TRUE(state.has_value());
  MenuUiState expected;
  expected.sidebar_collapsed = true;
  EXPECT_EQ(*state, expected);
  // An empty object and an empty array are both valid reports and give pure defaults, which is
  // different from an unreadable report.
  EXPECT_EQ(read_menu_ui_state("{}"), MenuUiState{});
  EXPECT_EQ(read_menu_ui_state(" [] \n"), MenuUiState{});
}

TEST(ReadMenuUiState, ReadsEveryField) {
  // Most values here differ from the defaults, so a field that is not read shows up. The unknown
  // key somethingNew is skipped with its nested value and does not spoil the report.
  const auto state = read_menu_ui_state(R"({
    "sidebarCollapsed": true, "noteListCollapsed": true, "textSize": "large",
    "hasSelectedNote": true, "noteInTrash": true, "noteArchived": true,
    "noteCommands": {"move": true, "duplicate": false, "copy": true, "delete": true},
    "noteDeleteLabel": "Restore from Trash", "openInNewWindowEnabled": true,
    "archiveEnabled": true, "exportHtmlEnabled": true, "archiveLabel": "Unarchive",
    "newNoteEnabled": false, "newFolderEnabled": false, "importEnabled": false,
    "formatEnabled": false, "somethingNew": [1, {"x": null}]})");
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->sidebar_collapsed);
  EXPECT_TRUE(state->note_list_collapsed);
  EXPECT_EQ(state->text_size, "large");
  EXPECT_TRUE(state->has_selected_note);
  EXPECT_TRUE(state->note_in_trash);
  EXPECT_TRUE(state->note_archived);
  // The order is move, duplicate, copy, delete; the single false shows that the values are not
  // mixed up.
  EXPECT_EQ(state->note_commands, (MenuNoteCommands{true, false, true, true}));
  EXPECT_EQ(state->note_delete_label, "Restore from Trash");
  EXPECT_TRUE(state->open_in_new_window_enabled);
  EXPECT_TRUE(state->archive_enabled);
  EXPECT_TRUE(state->export_html_enabled);
  EXPECT_EQ(state->archive_label, "Unarchive");
  EXPECT_FALSE(state->new_note_enabled);
  EXPECT_FALSE(state->new_folder_enabled);
  EXPECT_FALSE(state->import_enabled);
  EXPECT_FALSE(state->format_enabled);
  // Before any report, or from one that leaves them out, they are on.
  EXPECT_TRUE(MenuUiState{}.new_note_enabled && MenuUiState{}.format_enabled);
}

TEST(ReadMenuUiState, ArrayFormInDeclarationOrder) {
  // The array form has no keys, so position alone decides: the third value is the text size and
  // the seventh the note commands, themselves an array. Ten values are given here, which ends the
  // report at archiveEnabled. Inserting a field in the middle would shift the meaning of all that
  // follow.
  const auto state = read_menu_ui_state(
      R"([false, true, "small", true, false, true, [true, true, false, false], "", false, true])");
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->sidebar_collapsed);
  EXPECT_TRUE(state->note_list_collapsed);
  EXPECT_EQ(state->text_size, "small");
  EXPECT_TRUE(state->has_selected_note);
  EXPECT_TRUE(state->note_archived);
  EXPECT_EQ(state->note_commands, (MenuNoteCommands{true, true, false, false}));
  EXPECT_TRUE(state->archive_enabled);
  EXPECT_FALSE(state->export_html_enabled);  // left out at the end: default
  EXPECT_EQ(state->archive_label, "");
}

TEST(ReadMenuUiState, NoteCommandsDefaultInside) {
  const auto state = read_menu_ui_state(R"({"noteCommands": {"copy": true}})");
  ASSERT_TRUE(state.has_value());
  // A partly filled inner object follows the same rule as the outer one: what it leaves out is
  // false.
  EXPECT_EQ(state->note_commands, (MenuNoteCommands{false, false, true, false}));
}

TEST(ReadMenuUiState, DropsUnreadableReports) {
  // One bad spot drops the entire report. Null is not the same as a missing key, and numbers or
  // strings are not converted to booleans. A repeated key is refused even with equal values or
  // inside an unknown field. Text after the closing brace, a trailing comma and a bare scalar are
  // refused as well.
  const std::vector<std::string> reports = {
      R"({"textSize": null})",
      R"({"sidebarCollapsed": null})",
      R"({"noteCommands": null})",
      R"({"sidebarCollapsed": 1})",
      R"({"sidebarCollapsed": "true"})",
      R"({"textSize": 3})",
      R"({"archiveLabel": ["Archive"]})",
      R"({"noteCommands": true})",
      R"({"noteCommands": {"move": 0}})",
      R"({"noteCommands": {"move": true, "move": false}})",
      R"({"sidebarCollapsed": true, "sidebarCollapsed": true})",
      R"({"extra": {"a": 1, "a": 2}})",
      R"({"sidebarCollapsed": true} x)",
      R"({"sidebarCollapsed": true}{})",
      R"({"sidebarCollapsed": tru})",
      R"({"sidebarCollapsed": true,})",
      "",
      "null",
      "true",
      R"("state")",
      "42",
      R"([false, false, "", false, false, false, {}, "", false, false, false, "", 1])",
      std::string(300, '[') + std::string(300, ']'),
  };
  for (const std::string& report : reports) {
    // The cut keeps the message short for the 600 brackets of the last row.
    EXPECT_EQ(read_menu_ui_state(report), std::nullopt) << report.substr(0, 80);
  }
}

TEST(SharedMenuUiState, DefaultsUntilReplacedWhole) {
  // Holds only while no earlier test in the same process has left another state behind.
  EXPECT_EQ(current_menu_ui_state(), MenuUiState{});
  MenuUiState first;
  first.text_size = "small";
  first.archive_enabled = true;
  store_menu_ui_state(first);
  EXPECT_EQ(current_menu_ui_state(), first);
  // Sets neither text_size nor archive_enabled. Both must return to their defaults after the
  // store, which shows that reports are not merged.
  MenuUiState second;
  second.sidebar_collapsed = true;
  store_menu_ui_state(second);
  EXPECT_EQ(current_menu_ui_state(), second);
  // Restores the shared state; the next test starts by expecting that storing the defaults changes
  // nothing.
  store_menu_ui_state(MenuUiState{});
}

TEST(SharedMenuUiState, ReportsWhetherAReportChangedIt) {
  MenuUiState selected;
  selected.has_selected_note = true;
  selected.archive_label = "Archive";
  MenuUiState archived = selected;
  archived.note_archived = true;
  archived.archive_label = "Unarchive";
  struct Step {
    MenuUiState report;
    bool changed;
  };
  // Each result compares a report with the one stored just before, not with the defaults. Going
  // back from archived to selected is therefore a change, while sending selected twice is one
  // change only. The last step leaves the defaults in place for other tests.
  const std::vector<Step> steps = {
      {MenuUiState{}, false}, {selected, true}, {selected, false},     {archived, true},
      {archived, false},      {selected, true}, {MenuUiState{}, true},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(store_menu_ui_state(steps[i].report), steps[i].changed) << "step " << i;
    EXPECT_EQ(current_menu_ui_state(), steps[i].report) << "step " << i;
  }
}

}  // namespace
}  // namespace vexalune::shell
