#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu_ui_state.h"
#include "vexalune_version.h"
#include "window_rules.h"

namespace vexalune::shell {

// Items that the shell itself carries out rather than the interface.
enum class StandardItem {
  About,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  FullScreen,
};

enum class MenuEntryKind { Custom, Standard, Separator, Submenu };

// One entry of the menu bar's plain data tree.
struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Custom;
  std::string id;           // custom items: the menu item id
  StandardItem standard{};  // standard items only
  std::string label;
  std::string accelerator;  // GTK accelerator text ("<Control>n"); empty for none
  bool enabled = true;
  std::optional<bool> checked;      // set for check items
  std::vector<MenuEntry> children;  // submenus only
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

inline constexpr std::string_view kAppName = "Vexalune";
inline constexpr std::string_view kAppVersion = vexalune::kVersion;

// Turns a shell accelerator ("CmdOrCtrl+Shift+N") into GTK's form
// ("<Control><Shift>n"). CmdOrCtrl is the Control key, so a combination that
// names Control twice names it once.
std::string gtk_accelerator(std::string_view accelerator);

// The whole menu bar for a menu state and the open library windows (in the
// order of `library_windows`).
std::vector<Menu> build_menu_model(const MenuUiState& state,
                                   const std::vector<LibraryWindow>& windows);

}  // namespace vexalune::shell
