/*
 * Builds one GMenu model and one set of app actions from the menu description, and shows them as a
 * menu bar in the application's windows. A click or a matched key activates a GAction; a custom
 * action's handler turns it back into an item id, and handle_menu_event does the work or forwards
 * it to a page. Shared state lives in runtime(), which install_app_menu must fill before any
 * handler runs. Later changes go through refresh_app_menu, which queues a full rebuild on the GTK
 * main loop. Each window also has its own win actions, which rebuilds leave alone.
 */
#include "app_menu.h"

#include <cstdio>
#include <mutex>

#include "app_windows.h"
#include "close_handshake.h"
#include "gobject_ptr.h"
#include "menu_actions.h"
#include "menu_model.h"
#include "menu_ui_state.h"
#include "sync_state.h"
#include "vxupd.h"
#include "window_rules.h"

namespace vexalune::shell {

namespace {

constexpr const char* kMenuBarKey = "vexalune-menu-bar";
constexpr const char* kFocusAction = "window-focus";

template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

// GAction names allow letters, digits, "-" and ".".
std::string action_name(const std::string& id) {
  // The id new_note becomes new-note. The change cannot be undone from the name alone, so item_ids
  // keeps the original id; two ids that differ only in these marks would land on the same action
  // name.
  std::string name = id;
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// Menu labels treat "_" as a mnemonic mark.
std::string escape_label(const std::string& label) {
  std::string escaped;
  for (char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

// Names the action behind a standard item. The app names must be among those build_app_menu adds
// and the win names among those add_window_actions adds, or the menu item has nothing to activate.
const char* standard_action(StandardItem item) {
  switch (item) {
    case StandardItem::About:
      return "app.about";
    case StandardItem::Quit:
      return "app.quit";
    case StandardItem::CloseWindow:
      return "win.close";
    case StandardItem::Undo:
      return "win.undo";
    case StandardItem::Redo:
      return "win.redo";
    case StandardItem::Cut:
      return "win.cut";
    case StandardItem::Copy:
      return "win.copy";
    case StandardItem::Paste:
      return "win.paste";
    case StandardItem::SelectAll:
      return "win.select-all";
    case StandardItem::Minimize:
      return "win.minimize";
    case StandardItem::FullScreen:
      return "win.fullscreen";
  }
  return "";
}

// A key combination and the menu action it stands for.
struct Accelerator {
  guint key = 0;
  GdkModifierType mods{};
  std::string action;  // "app.new-note", "win.close", ...
  bool before_page = false;
};

// The installed menu bar. Main thread only.
struct MenuRuntime {
  ShellApp* app = nullptr;
  GObjectPtr<GMenu> model;
  GObjectPtr<GSimpleActionGroup> actions;  // "app.*"
  std::vector<Accelerator> accelerators;
  std::vector<std::pair<std::string, std::string>> item_ids;  // action name -> item id
  bool refresh_queued = false;
};

// Never destroyed: the windows may still use its menu and actions at exit.
MenuRuntime& runtime() {
  static MenuRuntime& r = *new MenuRuntime;
  return r;
}

// Turns an activated action back into a menu item id. The focus action carries the window label as
// its parameter, so a label "main" yields "window_focus:main"; other names are looked up in
// item_ids.
void on_custom_action(GSimpleAction* action, GVariant* parameter, gpointer) {
  const char* name = g_action_get_name(G_ACTION(action));
  MenuRuntime& r = runtime();
  if (parameter != nullptr && std::string_view(name) == kFocusAction) {
    handle_menu_event(*r.app,
                      "window_focus:" + std::string(g_variant_get_string(parameter, nullptr)));
    return;
  }
  for (const auto& [action_id, item_id] : r.item_ids) {
    if (action_id == name) {
      // item_id refers into item_ids, which a rebuild clears, so nothing called from here may
      // rebuild the menu directly; refresh_app_menu leaves that to a later idle callback.
      handle_menu_event(*r.app, item_id);
      return;
    }
  }
}

WebWindow* focused_window(ShellApp& app) {
  for (const std::string& label : app.window_labels()) {
    WebWindow* w = app.find_window(label);
    if (w != nullptr && gtk_window_is_active(w->window)) return w;
  }
  return nullptr;
}

void on_app_action(GSimpleAction* action, GVariant*, gpointer) {
  ShellApp& app = *runtime().app;
  const std::string_view name = g_action_get_name(G_ACTION(action));
  if (name == "quit") {
    request_exit(app);
  } else if (name == "about") {
    WebWindow* parent = focused_window(app);
    gtk_show_about_dialog(parent != nullptr ? parent->window : nullptr, "program-name",
                          std::string(kAppName).c_str(), "version",
                          std::string(kAppVersion).c_str(), nullptr);
  }
}

// The group keeps its own reference to the action.
void add_action(GSimpleActionGroup* group, GSimpleAction* action, GCallback callback) {
  g_signal_connect(action, "activate", callback, nullptr);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
}

void add_entries(MenuRuntime& r, GMenu* menu, const std::vector<MenuEntry>& entries);

// Makes the menu item and, except for window focus entries, a new action in the app group with its
// item_ids entry. All three must use the same name, or the click finds no id.
GObjectPtr<GMenuItem> custom_item(MenuRuntime& r, const MenuEntry& entry) {
  GObjectPtr<GMenuItem> item(g_menu_item_new(escape_label(entry.label).c_str(), nullptr));
  constexpr std::string_view kFocusPrefix = "window_focus:";
  if (entry.id.starts_with(kFocusPrefix)) {
    const std::string label = entry.id.substr(kFocusPrefix.size());
    g_menu_item_set_action_and_target_value(item.get(),
                                            (std::string("app.") + kFocusAction).c_str(),
                                            g_variant_new_string(label.c_str()));
    return item;
  }
  const std::string name = action_name(entry.id);
  // An entry with a checked value gets a boolean state, which GTK draws as a check mark. Because a
  // handler is connected to "activate", GSimpleAction does not toggle the state itself: the mark
  // changes when a rebuild reads new menu state.
  g_autoptr(GSimpleAction) action =
      entry.checked.has_value() ? g_simple_action_new_stateful(
                                      name.c_str(), nullptr, g_variant_new_boolean(*entry.checked))
                                : g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, entry.enabled);
  add_action(r.actions.get(), action, as_callback(on_custom_action));
  r.item_ids.emplace_back(name, entry.id);
  g_menu_item_set_detailed_action(item.get(), ("app." + name).c_str());
  return item;
}

void add_accelerator(MenuRuntime& r, const std::string& accelerator, std::string action,
                     bool before_page) {
  if (accelerator.empty()) return;
  Accelerator binding;
  gtk_accelerator_parse(accelerator.c_str(), &binding.key, &binding.mods);
  if (binding.key == 0) return;
  binding.action = std::move(action);
  binding.before_page = before_page;
  r.accelerators.push_back(std::move(binding));
}

void add_entries(MenuRuntime& r, GMenu* menu, const std::vector<MenuEntry>& entries) {
  // Separators split a menu into sections.
  GObjectPtr<GMenu> section(g_menu_new());
  // Appends the section gathered so far unless it is empty, so leading, trailing or doubled
  // separators add nothing: A, separator, separator, B gives two sections, A and B. The menu holds
  // its own reference, so the local one can go.
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
    }
    section.reset();
  };
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      case MenuEntryKind::Separator:
        close_section();
        section.reset(g_menu_new());
        break;
      case MenuEntryKind::Submenu: {
        g_autoptr(GMenu) sub = g_menu_new();
        add_entries(r, sub, entry.children);
        g_menu_append_submenu(section.get(), escape_label(entry.label).c_str(), G_MENU_MODEL(sub));
        break;
      }
      case MenuEntryKind::Custom: {
        GObjectPtr<GMenuItem> item = custom_item(r, entry);
        if (!entry.accelerator.empty()) {
          // The attribute only shows the key beside the label; on_key_press acts on it through the
          // list add_accelerator fills.
          g_menu_item_set_attribute(item.get(), "accel", "s", entry.accelerator.c_str());
          add_accelerator(r, entry.accelerator, "app." + action_name(entry.id), false);
        }
        g_menu_append_item(section.get(), item.get());
        break;
      }
      case MenuEntryKind::Standard: {
        g_autoptr(GMenuItem) item =
            g_menu_item_new(escape_label(entry.label).c_str(), standard_action(entry.standard));
        if (!entry.accelerator.empty()) {
          g_menu_item_set_attribute(item, "accel", "s", entry.accelerator.c_str());
          // Quit and Close Window work even while a page is busy or hung.
          const bool before_page =
              entry.standard == StandardItem::Quit || entry.standard == StandardItem::CloseWindow;
          add_accelerator(r, entry.accelerator, standard_action(entry.standard), before_page);
        }
        g_menu_append_item(section.get(), item);
        break;
      }
    }
  }
  close_section();
}

// Gives the window the current app actions and a fresh bar, after removing the one from the last
// build. The window data keeps only a plain pointer to the bar, so it must be overwritten whenever
// the old bar is destroyed.
void install_menu_bar(WebWindow& window) {
  MenuRuntime& r = runtime();
  gtk_widget_insert_action_group(GTK_WIDGET(window.window), "app", G_ACTION_GROUP(r.actions.get()));
  auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window.window), kMenuBarKey));
  if (old != nullptr) gtk_widget_destroy(old);
  GtkWidget* bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(r.model.get()));
  gtk_box_pack_start(window.content, bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  g_object_set_data(G_OBJECT(window.window), kMenuBarKey, bar);
}

// Rebuilds the model, the actions and both lookup lists together, since they refer to each other
// by action name. Existing windows go on showing the old bar until install_menu_bar runs for them.
void build_app_menu(ShellApp& app) {
  MenuRuntime& r = runtime();
  const std::vector<Menu> menus = build_menu_model(current_menu_ui_state(), library_windows(app));
  r.model.reset(g_menu_new());
  r.actions.reset(g_simple_action_group_new());
  // add_entries only appends, so entries of the last build must go first; otherwise keys of
  // removed items would still match.
  r.accelerators.clear();
  r.item_ids.clear();
  for (const char* name : {"quit", "about"}) {
    g_autoptr(GSimpleAction) action = g_simple_action_new(name, nullptr);
    add_action(r.actions.get(), action, as_callback(on_app_action));
  }
  // Declares a string parameter to match the target set in custom_item; with a mismatch GTK would
  // show the window items as disabled.
  g_autoptr(GSimpleAction) focus = g_simple_action_new(kFocusAction, G_VARIANT_TYPE_STRING);
  add_action(r.actions.get(), focus, as_callback(on_custom_action));
  for (const Menu& menu : menus) {
    g_autoptr(GMenu) submenu = g_menu_new();
    add_entries(r, submenu, menu.entries);
    g_menu_append_submenu(r.model.get(), menu.title.c_str(), G_MENU_MODEL(submenu));
  }
}

// Replaces the bars without calling make_room_for_menu_bar, so a rebuild does not add the bar's
// height to the window again.
void install_everywhere(ShellApp& app) {
  for (const std::string& label : app.window_labels()) {
    if (WebWindow* w = app.find_window(label)) install_menu_bar(*w);
  }
}

// The idle callback behind refresh_app_menu. It rebuilds once for however many requests came in,
// and G_SOURCE_REMOVE keeps the loop from calling it again.
gboolean run_refresh(gpointer data) {
  auto& app = *static_cast<ShellApp*>(data);
  // Cleared before the work, so a request made during the rebuild queues another pass instead of
  // being lost.
  runtime().refresh_queued = false;
  build_app_menu(app);
  install_everywhere(app);
  return G_SOURCE_REMOVE;
}

// Standard items acting on their own window.
void on_window_action(GSimpleAction* action, GVariant*, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  ShellApp& app = *runtime().app;
  WebWindow* w = app.find_window(window);
  if (w == nullptr) return;
  const std::string_view name = g_action_get_name(G_ACTION(action));
  const char* editing = name == "undo"         ? WEBKIT_EDITING_COMMAND_UNDO
                        : name == "redo"       ? WEBKIT_EDITING_COMMAND_REDO
                        : name == "cut"        ? WEBKIT_EDITING_COMMAND_CUT
                        : name == "copy"       ? WEBKIT_EDITING_COMMAND_COPY
                        : name == "paste"      ? WEBKIT_EDITING_COMMAND_PASTE
                        : name == "select-all" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                                               : nullptr;
  if (editing != nullptr) {
    webkit_web_view_execute_editing_command(w->view, editing);
  } else if (name == "close") {
    gtk_window_close(w->window);
  } else if (name == "minimize") {
    gtk_window_iconify(w->window);
  } else if (name == "fullscreen") {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    // The fullscreen item works as a toggle. Before the window is realized it has no GdkWindow and
    // counts as not fullscreen.
    const bool full = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    if (full) {
      gtk_window_unfullscreen(w->window);
    } else {
      gtk_window_fullscreen(w->window);
    }
  }
}

// Makes the win group once, when the window is created. Each action carries its own GtkWindow as
// signal data, so the same names act on different windows.
void add_window_actions(WebWindow& window) {
  g_autoptr(GSimpleActionGroup) group = g_simple_action_group_new();
  for (const char* name :
       {"close", "minimize", "fullscreen", "undo", "redo", "cut", "copy", "paste", "select-all"}) {
    g_autoptr(GSimpleAction) action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", as_callback(on_window_action), window.window);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
  }
  gtk_widget_insert_action_group(GTK_WIDGET(window.window), "win", G_ACTION_GROUP(group));
}

// The menu bar sits above the page: the window grows by its height, so the
// page keeps the window's stated inner size (the minimum is the view's own).
void make_room_for_menu_bar(WebWindow& window) {
  auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window.window), kMenuBarKey));
  if (bar == nullptr) return;
  int bar_height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  int width = 0, height = 0;
  gtk_window_get_default_size(window.window, &width, &height);
  // GTK reports an unset default height as -1, which is left alone. With a default of 800 and a
  // bar 30 high, the window gets 830.
  if (height > 0) gtk_window_set_default_size(window.window, width, height + bar_height);
}

// Returns the first binding in menu order with exactly this key and these modifiers. The pointer
// leads into the accelerators list and is valid only until the next rebuild.
const Accelerator* match_accelerator(const GdkEventKey* event) {
  const guint key = gdk_keyval_to_lower(event->keyval);
  // The mask drops lock keys and mouse buttons. Ctrl+N with Caps Lock on arrives as N plus the
  // lock bit, and still matches a binding for n with Ctrl.
  const auto mods =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  for (const Accelerator& a : runtime().accelerators) {
    if (a.key == key && a.mods == mods) return &a;
  }
  return nullptr;
}

// Splits at the first dot, so app.new-note activates new-note in the app group found from the
// window. A disabled or absent action does nothing, though on_key_press still counts the key as
// handled.
void activate(GtkWidget* window, const Accelerator& accelerator) {
  const std::size_t dot = accelerator.action.find('.');
  const std::string prefix = accelerator.action.substr(0, dot);
  const std::string name = accelerator.action.substr(dot + 1);
  GActionGroup* group = gtk_widget_get_action_group(window, prefix.c_str());
  if (group == nullptr || !g_action_group_get_action_enabled(group, name.c_str())) return;
  g_action_group_activate_action(group, name.c_str(), nullptr);
}

// The page sees every key first; a menu accelerator acts only on a key the
// page left alone (WebKit hands such a key back to the window a moment later).
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GtkWindow* window = GTK_WINDOW(widget);
  const Accelerator* accelerator = match_accelerator(event);
  if (accelerator != nullptr && accelerator->before_page) {
    activate(widget, *accelerator);
    return TRUE;
  }
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (accelerator != nullptr) {
    activate(widget, *accelerator);
    return TRUE;
  }
  if (gtk_window_activate_key(window, event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  // Always TRUE, because GtkWindow's default handler would otherwise run next and offer the same
  // key to the page a second time.
  return TRUE;
}

// Sends a menu action to the one window menu_action_target picks from the labels and their focus.
// When it picks none, the action is dropped.
void forward_action(ShellApp& app, const std::string& action) {
  std::vector<WindowFocus> windows;
  for (const std::string& label : app.window_labels()) {
    WebWindow* w = app.find_window(label);
    windows.push_back({label, w != nullptr && gtk_window_is_active(w->window)});
  }
  const std::optional<std::string> target = menu_action_target(windows, action);
  if (target) app.emit_to(*target, "vexalune:menu-action", menu_action_payload(action));
}

nlohmann::ordered_json describe_menu(GMenuModel* model, GActionGroup* app_group,
                                     GActionGroup* win_group);

// Describes one item for the automation commands. An item with a submenu gives only its label and
// nested items; the others give those attributes that are set, with enabled and checked read live
// from the action groups.
nlohmann::ordered_json describe_item(GMenuModel* model, int index, GActionGroup* app_group,
                                     GActionGroup* win_group) {
  nlohmann::ordered_json item;
  g_autofree gchar* label = nullptr;
  if (g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
    item["label"] = label;
  }
  if (g_autoptr(GMenuModel) sub = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
    item["items"] = describe_menu(sub, app_group, win_group);
    return item;
  }
  g_autofree gchar* action = nullptr;
  if (g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
    item["action"] = action;
    const std::string_view full = action;
    GActionGroup* group = full.starts_with("app.") ? app_group : win_group;
    // Both prefixes, "app." and "win.", are four characters long: win.close leaves close.
    const std::string name(full.substr(4));
    item["enabled"] = group != nullptr && g_action_group_get_action_enabled(group, name.c_str());
    if (g_autoptr(GVariant) state =
            group ? g_action_group_get_action_state(group, name.c_str()) : nullptr) {
      item["checked"] = static_cast<bool>(g_variant_get_boolean(state));
    }
  }
  if (g_autoptr(GVariant) target = g_menu_model_get_item_attribute_value(
          model, index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING)) {
    item["target"] = g_variant_get_string(target, nullptr);
  }
  g_autofree gchar* accel = nullptr;
  if (g_menu_model_get_item_attribute(model, index, "accel", "s", &accel)) {
    item["accel"] = accel;
  }
  return item;
}

// Items of a menu, sections separated by {"separator": true}.
nlohmann::ordered_json describe_menu(GMenuModel* model, GActionGroup* app_group,
                                     GActionGroup* win_group) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  const int n = g_menu_model_get_n_items(model);
  for (int i = 0; i < n; ++i) {
    if (g_autoptr(GMenuModel) section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      // Sections are flattened into one list, with a separator only between them: sections of two
      // and one items give four entries.
      if (!items.empty()) items.push_back({{"separator", true}});
      for (auto& item : describe_menu(section, app_group, win_group)) items.push_back(item);
      continue;
    }
    items.push_back(describe_item(model, i, app_group, win_group));
  }
  return items;
}

std::string dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void register_menu_automation_commands(Dispatcher& dispatcher) {
  // The menu bar as the calling window shows it.
  dispatcher.add({"automation_menu_bar", RunsOn::MainThread, [](CommandContext& ctx) {
                    auto& app = dynamic_cast<ShellApp&>(ctx.app());
                    WebWindow* w = app.find_window(ctx.window_label());
                    auto* bar = w ? static_cast<GtkWidget*>(
                                        g_object_get_data(G_OBJECT(w->window), kMenuBarKey))
                                  : nullptr;
                    if (bar == nullptr) return resolve_null();
                    // The lookup climbs from the bar to its window, where both groups were
                    // inserted, so the win actions are those of the calling window.
                    GActionGroup* app_group = gtk_widget_get_action_group(bar, "app");
                    GActionGroup* win_group = gtk_widget_get_action_group(bar, "win");
                    nlohmann::ordered_json menus = nlohmann::ordered_json::array();
                    GMenuModel* model = G_MENU_MODEL(runtime().model.get());
                    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
                      menus.push_back(describe_item(model, i, app_group, win_group));
                    }
                    return resolve_with(dump(menus));
                  }});
  // Chooses a menu item as a click in the calling window would:
  // {"action": "app.new-note" | "win.close" | "app.window-focus", "target": label}.
  dispatcher.add({"automation_activate_menu_item", RunsOn::MainThread, [](CommandContext& ctx) {
                    auto& app = dynamic_cast<ShellApp&>(ctx.app());
                    const nlohmann::json& p = ctx.payload_value();
                    // A missing action reads as empty text, which has no dot and is rejected like
                    // an unknown item.
                    const std::string action = p.value("action", "");
                    WebWindow* w = app.find_window(ctx.window_label());
                    const std::size_t dot = action.find('.');
                    if (w == nullptr || dot == std::string::npos)
                      return reject_with_text("no such item");
                    GActionGroup* group = gtk_widget_get_action_group(
                        GTK_WIDGET(w->window), action.substr(0, dot).c_str());
                    const std::string name = action.substr(dot + 1);
                    if (group == nullptr || !g_action_group_has_action(group, name.c_str())) {
                      return reject_with_text("no such item");
                    }
                    if (!g_action_group_get_action_enabled(group, name.c_str())) {
                      // The caller can tell three outcomes apart: a rejection for an item that
                      // does not exist, false for a disabled one, true once the action was
                      // activated.
                      return resolve_with("false");
                    }
                    // GLib checks the parameter against the action's declared type, so
                    // app.window-focus needs a string target and the other actions must be given
                    // none.
                    GVariant* target =
                        p.contains("target") && p["target"].is_string()
                            ? g_variant_new_string(p["target"].get<std::string>().c_str())
                            : nullptr;
                    g_action_group_activate_action(group, name.c_str(), target);
                    return resolve_with("true");
                  }});
}

// Call this on the main thread before the first window is created: the win actions and the key
// handler are attached only in the creation hook below. The callbacks keep app by reference, so it
// must outlive them.
void install_app_menu(ShellApp& app) {
  MenuRuntime& r = runtime();
  r.app = &app;
  static std::once_flag listener;
  std::call_once(listener, [&app] {
    app.listen_native("vexalune:menu-ui-state",
                      [&app](const std::string&, const std::string& payload) {
                        std::optional<MenuUiState> state = read_menu_ui_state(payload);
                        if (!state) return;
                        // Every list answer sends a report; most change nothing,
                        // and rebuilding the bar costs the main thread tens of ms.
                        if (store_menu_ui_state(std::move(*state))) refresh_app_menu(app);
                      });
  });
  build_app_menu(app);
  app.on_window_created.push_back([&app](WebWindow& window) {
    add_window_actions(window);
    install_menu_bar(window);
    // Has to follow install_menu_bar, since it measures the bar stored there.
    make_room_for_menu_bar(window);
    g_signal_connect(window.window, "key-press-event", as_callback(on_key_press), nullptr);
    // The Window menu lists every library window, the first one included.
    if (is_library_label(window.label)) refresh_app_menu(app);
  });
}

// Queues one rebuild and lets further calls join it: three reports before the loop is idle cost
// one rebuild. Deferring also keeps a bar from being destroyed while one of its own items is being
// activated. The flag has no lock, so call this on the main thread.
void refresh_app_menu(ShellApp& app) {
  MenuRuntime& r = runtime();
  if (r.refresh_queued) return;
  r.refresh_queued = true;
  g_idle_add(run_refresh, &app);
}

void handle_menu_event(ShellApp& app, const std::string& id) {
  const MenuCommand command = classify_menu_item(id);
  switch (command.kind) {
    case MenuCommand::Kind::FocusWindow:
      // The window may have closed since the menu was built, in which case nothing happens.
      if (WebWindow* w = app.find_window(command.argument)) gtk_window_present(w->window);
      break;
    case MenuCommand::Kind::SyncNow:
      if (SyncState* sync = app.states().try_get<SyncState>()) request_sync_now(*sync);
      break;
    case MenuCommand::Kind::CheckUpdates:
      vxupd_check();
      break;
    case MenuCommand::Kind::NewWindow: {
      std::string error;
      if (open_library_window(app, error) != nullptr) {
        refresh_app_menu(app);
      } else {
        std::fprintf(stderr, "Could not open a new Vexalune window: %s\n", error.c_str());
      }
      break;
    }
    case MenuCommand::Kind::Forward:
      forward_action(app, command.argument);
      break;
    case MenuCommand::Kind::Ignore:
      break;
  }
}

}  // namespace vexalune::shell
