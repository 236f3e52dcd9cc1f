#pragma once
// What a window shows before its page's interface has run: the background
// of the saved theme and the page's attributes for its static panes.

#include <filesystem>
#include <string>
#include <string_view>

namespace vexalune::shell {

struct WindowBackdrop {
  // "light" or "dark".
  std::string theme;
  // The theme's window background, each channel 0-255.
  int red = 0;
  int green = 0;
  int blue = 0;
  // Run at document start: sets the root element's "data-theme" and
  // "data-window" ("library" or "note") for the page's first paint.
  std::string script;
};

// The backdrop of the window `label` from the theme saved in the library at
// `db_path`; the light theme when none can be read at once.
WindowBackdrop window_backdrop(const std::filesystem::path& db_path, std::string_view label);

}  // namespace vexalune::shell
