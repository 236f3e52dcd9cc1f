#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexalune::shell {

// What choosing a custom menu item does.
struct MenuCommand {
  enum class Kind {
    FocusWindow,  // argument: the window label
    SyncNow,
    CheckUpdates,
    NewWindow,
    Forward,  // argument: the action sent to a library window
    Ignore,
  };
  Kind kind = Kind::Ignore;
  std::string argument;

  bool operator==(const MenuCommand&) const = default;
};

MenuCommand classify_menu_item(std::string_view id);

// The 15 Format menu ids.
bool is_format_action(std::string_view action);

// An open window as the shell's registry lists it.
struct WindowFocus {
  std::string label;
  bool focused = false;
};

// The one library window that receives a forwarded action: the focused
// library window, else the last library window listed. A Format action is
// not sent while a note window has the focus: it would edit a note the user
// is not looking at.
std::optional<std::string> menu_action_target(const std::vector<WindowFocus>& windows,
                                              std::string_view action);

// The payload of "vexalune:menu-action": {"action":id}.
std::string menu_action_payload(std::string_view action);

}  // namespace vexalune::shell
