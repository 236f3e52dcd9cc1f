/*
 * Derives a window's first look, its background colour and a start script, from the saved
 * preferences and the window label. Each test saves preferences into a temporary database, closes
 * it and then asks for the backdrop by path.
 */
#include "window_backdrop.h"

#include <gtest/gtest.h>

#include <array>

#include "test_support.h"

namespace vexalune::shell {
namespace {

using vx::testing::TempDir;

// The assertions return from this helper only, so after a failed save the calling test still runs
// on. The database goes out of scope here, before the backdrop is read.
void save(const std::filesystem::path& db_path, const char* prefs) {
  vx::Result<vx::Database> db = vx::Database::open(db_path, db_path.parent_path() / "attachments");
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->save_preferences(vx::Json::parse(prefs)).ok());
}

TEST(WindowBackdrop, TakesTheSavedThemeAndTheWindowKind) {
  TempDir dir;
  const std::filesystem::path db = dir.path() / "vexalune.db";
  save(db, R"({"theme":"dark","textSize":"large"})");
  WindowBackdrop dark = window_backdrop(db, "main");
  EXPECT_EQ(dark.theme, "dark");
  EXPECT_EQ((std::array{dark.red, dark.green, dark.blue}), (std::array{0x14, 0x14, 0x16}));
  EXPECT_EQ(dark.script,
            "document.documentElement.setAttribute('data-theme','dark');"
            "document.documentElement.setAttribute('data-window','library');");
  // Numbered main windows count as library windows; a note- label selects the note kind.
  EXPECT_NE(window_backdrop(db, "main-3").script.find("'data-window','library'"),
            std::string::npos);
  EXPECT_NE(window_backdrop(db, "note-abc").script.find("'data-window','note'"), std::string::npos);
}

TEST(WindowBackdrop, LightWhenNothingUsableIsSaved) {
  TempDir dir;
  const std::filesystem::path db = dir.path() / "vexalune.db";
  // No library yet: it is not created by the look-up.
  EXPECT_EQ(window_backdrop(db, "main").theme, "light");
  EXPECT_FALSE(std::filesystem::exists(db));
  // Unknown themes, a missing key and JSON of the wrong shape all give light. Each round saves
  // over the same database.
  for (const char* prefs : {R"({"theme":"purple"})", R"({"textSize":"small"})", R"(["dark"])",
                            R"("dark")", R"({"theme":["dark"]})"}) {
    save(db, prefs);
    WindowBackdrop light = window_backdrop(db, "main");
    EXPECT_EQ(light.theme, "light") << prefs;
    EXPECT_EQ((std::array{light.red, light.green, light.blue}), (std::array{0xff, 0xff, 0xff}));
    EXPECT_NE(light.script.find("'data-theme','light'"), std::string::npos);
  }
}

}  // namespace
}  // namespace vexalune::shell
