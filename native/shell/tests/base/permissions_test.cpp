/*
 * Exercises the window permission rules at two levels: the glob matcher alone, then the decision
 * over the configured tables and over small tables built by hand. A label and an operation go in,
 * and a failed row prints the pair that broke.
 */
#include "permissions.h"

#include <gtest/gtest.h>

namespace vexalune::shell {
namespace {

// A star may stand for no characters, so "main-*" takes "main-", but the dash before it must be
// there, so "main" fails. The whole label has to match, and case counts.
TEST(LabelMatches, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {
      {"main", "main", true},         {"main", "main-2", false}, {"main-*", "main-2", true},
      {"main-*", "main-", true},      {"main-*", "main", false}, {"note-*", "note-abc", true},
      {"note-*", "notes-abc", false}, {"*", "", true},           {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},       {"*-*", "main-500", true}, {"note-*", "Note-x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.match) << c.pattern << " vs " << c.label;
  }
}

TEST(OperationAllowed, ConfiguredTables) {
  // The real configuration is read, so a changed grant or denial shows up here.
  PermissionTables tables = build_app_config().permissions;
  struct Case {
    const char* label;
    const char* op;
    bool allowed;
  } cases[] = {
      {"main", "event:listen", true},
      {"main-7", "opener:open-url", true},
      {"note-abc123", "window:set-title", true},
      {"note-abc123", "event:emit", true},
      // Denial outranks the grant of the web view group.
      {"main", "webview:internal-toggle-devtools", false},
      {"note-x", "webview:internal-toggle-devtools", false},
      // A note window may not move, resize, close or hide windows.
      {"note-x", "window:set-size", false},
      {"note-x", "window:close", false},
      {"note-x", "window:hide", false},
      {"note-x", "dialog:open", false},
      // A label of no pattern may call nothing.
      {"settings", "event:listen", false},
      {"", "window:title", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_operation_allowed(tables, c.label, c.op), c.allowed) << c.label << " " << c.op;
  }
}

TEST(OperationAllowed, DenialWinsOverGrantForSameLabel) {
  // "main" matches both entries and is refused; "main-2" matches only the star of the grant.
  PermissionTables tables;
  tables.grants.push_back({{"x:op"}, {"*"}});
  tables.denials.push_back({{"x:op"}, {"main"}});
  EXPECT_FALSE(is_operation_allowed(tables, "main", "x:op"));
  EXPECT_TRUE(is_operation_allowed(tables, "main-2", "x:op"));
}

}  // namespace
}  // namespace vexalune::shell
