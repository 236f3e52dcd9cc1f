#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexalune::shell {

// Title and inner sizes (logical pixels) of a window the shell creates.
struct WindowDefaults {
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
};

inline constexpr WindowDefaults kLibraryWindowDefaults{"Vexalune", 1200, 800, 900, 600};
inline constexpr WindowDefaults kNoteWindowDefaults{"Note", 920, 720, 640, 480};

inline constexpr std::string_view kMainLabel = "main";
inline constexpr int kMaxLibraryWindows = 500;
inline constexpr std::string_view kTooManyWindows = "Too many Vexalune windows";
inline constexpr std::string_view kLibraryPage = "index.html";

// "main", or any label beginning "main-".
bool is_library_label(std::string_view label);

// The label for a new library window: "main" when free, else the lowest free
// "main-2" .. "main-500"; none when all are taken.
std::optional<std::string> next_library_label(const std::vector<std::string>& open_labels);

// "Vexalune" for "main", "Vexalune 2" for "main-2".
std::string library_window_title(std::string_view label);

struct LibraryWindow {
  std::string label;
  std::string title;
  bool operator==(const LibraryWindow&) const = default;
};

// The open library windows for the Window menu, labels sorted byte by byte.
std::vector<LibraryWindow> library_windows(const std::vector<std::string>& open_labels);

// "note-" followed by the first 40 ASCII letters and digits of the id.
std::string note_window_label(std::string_view note_id);

// The page of a note window; the id is percent-encoded so that any id reaches
// the interface unchanged.
std::string note_window_page(std::string_view note_id);

}  // namespace vexalune::shell
