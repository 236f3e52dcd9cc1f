/*
 * Names the shell's windows: labels and titles for library windows, labels and page addresses for
 * note windows. The functions keep no state; callers pass in the labels now open, and the label's
 * text alone tells a library window from others.
 */
#include "window_rules.h"

#include <algorithm>
#include <set>

namespace vexalune::shell {

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_library_label(std::string_view label) {
  return label == kMainLabel || label.starts_with("main-");
}

std::optional<std::string> next_library_label(const std::vector<std::string>& open_labels) {
  // std::less<> lets the set be searched with a string_view, without building a string first.
  const std::set<std::string, std::less<>> open(open_labels.begin(), open_labels.end());
  if (!open.contains(kMainLabel)) return std::string(kMainLabel);
  for (int n = 2; n <= kMaxLibraryWindows; ++n) {
    std::string label = "main-" + std::to_string(n);
    if (!open.contains(label)) return label;
  }
  return std::nullopt;
}

std::string library_window_title(std::string_view label) {
  // 5 is the length of "main-", so "main-12" gives "Vexalune 12".
  if (label.starts_with("main-")) return "Vexalune " + std::string(label.substr(5));
  return "Vexalune";
}

std::vector<LibraryWindow> library_windows(const std::vector<std::string>& open_labels) {
  std::vector<std::string> labels;
  for (const std::string& label : open_labels) {
    if (is_library_label(label)) labels.push_back(label);
  }
  // Byte order is not number order: "main-10" comes before "main-2".
  std::sort(labels.begin(), labels.end());
  std::vector<LibraryWindow> windows;
  for (std::string& label : labels) {
    // The title is built first because the next line moves the label away.
    std::string title = library_window_title(label);
    windows.push_back({std::move(label), std::move(title)});
  }
  return windows;
}

std::string note_window_label(std::string_view note_id) {
  std::string label = "note-";
  std::size_t kept = 0;
  for (char c : note_id) {
    // Counts the characters kept, not those read, so dashes in an id use up none of the 40.
    if (kept == 40) break;
    if (is_ascii_alnum(c)) {
      label += c;
      ++kept;
    }
  }
  return label;
}

std::string note_window_page(std::string_view note_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string page = std::string(kLibraryPage) + "?noteWindow=";
  for (char c : note_id) {
    // A plain char may be signed, and a byte above 0x7F would then give a negative index into
    // kHex. Byte 0xC3 becomes "%C3": 0xC3 >> 4 is 12, the digit C, and the low half is 3.
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      page += c;
    } else {
      page += '%';
      page += kHex[byte >> 4];
      page += kHex[byte & 0x0F];
    }
  }
  return page;
}

}  // namespace vexalune::shell
