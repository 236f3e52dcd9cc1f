/*
 * Filters the web view's own context menu before it is shown. A hook added to the application
 * gives each window created later a handler for the view's signal; the handler takes out the
 * navigating items and tidies the separators left behind. When the application runs for
 * automation, the handler also stores the names of what remains in one process-wide slot, which
 * the automation command reads and empties. The slot has no lock: the signal and the command both
 * run on the main thread.
 */
#include "context_menu.h"

#include <optional>
#include <string>
#include <vector>

namespace vexalune::shell {

namespace {

// GObject calls the pointer with the signal's own signature, and after this cast the compiler no
// longer checks that the handler's parameters match it.
template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

// Custom items and actions not named here fall to the default and stay in the menu.
bool navigates(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

bool is_separator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item) != FALSE;
}

// Drops the navigating items, then separators left at either end or doubled.
void strip(WebKitContextMenu* menu) {
  // Items are collected first and removed afterwards, since removing one during the walk would
  // free the node that l->next is read from.
  std::vector<WebKitContextMenuItem*> drop;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (navigates(webkit_context_menu_item_get_stock_action(item))) drop.push_back(item);
  }
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
  // Starting as true makes a separator at the top count as doubled, so it goes too.
  bool previous_separator = true;
  drop.clear();
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    const bool separator = is_separator(item);
    if (separator && (previous_separator || l->next == nullptr)) drop.push_back(item);
    previous_separator = separator;
  }
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
  // The pass above can leave a new separator at the end: of Copy, separator, separator it drops
  // only the last, and this loop takes the other.
  guint n = webkit_context_menu_get_n_items(menu);
  while (n > 0 && is_separator(webkit_context_menu_get_item_at_position(menu, n - 1))) {
    webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, n - 1));
    n = webkit_context_menu_get_n_items(menu);
  }
}

// Unset means no menu since the last read; an empty list means a menu whose items were all
// stripped.
std::optional<std::vector<std::string>>& last_menu() {
  static std::optional<std::vector<std::string>> items;
  return items;
}

// The stock action's nick ("copy", "paste", "reload", ...), "-" for a
// separator.
std::string item_name(WebKitContextMenuItem* item) {
  if (is_separator(item)) return "-";
  g_autoptr(GEnumClass) actions = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  GEnumValue* value = g_enum_get_value(actions, webkit_context_menu_item_get_stock_action(item));
  return value != nullptr ? value->value_nick : "";
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer record) {
  strip(menu);
  if (record != nullptr) {
    // This starts a fresh list, so a menu that was never read is replaced, not added to.
    last_menu().emplace();
    for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
      last_menu()->push_back(item_name(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
    }
  }
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void install_context_menu(ShellApp& app) {
  gpointer record = app.automation() ? &app : nullptr;
  app.on_window_created.push_back([record](WebWindow& window) {
    g_signal_connect(window.view, "context-menu", as_callback(on_context_menu), record);
  });
}

void register_context_menu_automation_commands(Dispatcher& dispatcher) {
  // The items of the last menu offered, by stock action, once; null when
  // none was offered since.
  dispatcher.add({"automation_last_context_menu", RunsOn::MainThread, [](CommandContext&) {
                    if (!last_menu()) return resolve_null();
                    nlohmann::json items = *last_menu();
                    last_menu().reset();
                    return resolve_with(items.dump());
                  }});
}

}  // namespace vexalune::shell
