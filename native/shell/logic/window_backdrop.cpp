/*
 * Turns the theme saved in the library's database into a background colour and a start script. The
 * preferences are read again on each call and nothing is kept between calls. A failed read,
 * missing preferences or any theme but "dark" gives the light theme, so the caller has no error to
 * handle.
 */
#include "window_backdrop.h"

#include "vx/database.h"
#include "window_rules.h"

namespace vexalune::shell {

namespace {

// The same colours as the stylesheet's --color-bg of each theme.
struct ThemeColour {
  std::string_view theme;
  int red, green, blue;
};
constexpr ThemeColour kLight{"light", 0xff, 0xff, 0xff};
constexpr ThemeColour kDark{"dark", 0x14, 0x14, 0x16};

// The result refers to one of the two constants above, so it outlives the preferences read here.
const ThemeColour& saved_theme(const std::filesystem::path& db_path) {
  vx::Result<std::optional<vx::Json>> prefs = vx::Database::read_saved_preferences(db_path);
  if (!prefs.ok() || !prefs.value() || !prefs.value()->is_object()) return kLight;
  const vx::Json& value = *prefs.value();
  auto theme = value.find("theme");
  return theme != value.end() && *theme == "dark" ? kDark : kLight;
}

}  // namespace

WindowBackdrop window_backdrop(const std::filesystem::path& db_path, std::string_view label) {
  const ThemeColour& colour = saved_theme(db_path);
  WindowBackdrop backdrop;
  backdrop.theme = std::string(colour.theme);
  backdrop.red = colour.red;
  backdrop.green = colour.green;
  backdrop.blue = colour.blue;
  // The theme name comes from the constants, not from the saved text, so no stored quote can end
  // the script's string literal early.
  backdrop.script = "document.documentElement.setAttribute('data-theme','" + backdrop.theme +
                    "');document.documentElement.setAttribute('data-window','" +
                    (is_library_label(label) ? "library" : "note") + "');";
  return backdrop;
}

}  // namespace vexalune::shell
