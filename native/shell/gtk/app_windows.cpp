/*
 * Opens library and note windows from fixed defaults and gives each new window a background in the
 * saved theme's colour. Both kinds are turned from a label, page and defaults into one spec, which
 * the shell app creates. The backdrop is a creation hook, so it must be installed before the
 * windows it should affect. Automation commands look a window up by label and act on it on the
 * main thread.
 */
#include "app_windows.h"

#include "payloads.h"
#include "window_backdrop.h"

// Last: X11 defines names such as Status as macros.
#include <gdk/gdkx.h>

namespace vexalune::shell {

namespace {

WindowSpec spec_for(const std::string& label, std::string page, const WindowDefaults& defaults) {
  WindowSpec spec;
  spec.label = label;
  spec.page = std::move(page);
  spec.title = std::string(defaults.title);
  spec.width = defaults.width;
  spec.height = defaults.height;
  spec.min_width = defaults.min_width;
  spec.min_height = defaults.min_height;
  // Only the configured main window hides its title text.
  spec.title_text_hidden = false;
  return spec;
}

// Until its web process has drawn a frame the view draws nothing, and the
// window's own grey shows: the theme's colour is painted under it instead.
gboolean paint_backdrop(GtkWidget*, cairo_t* cr, gpointer data) {
  gdk_cairo_set_source_rgba(cr, static_cast<const GdkRGBA*>(data));
  cairo_paint(cr);
  // FALSE lets the draw go on to the view's own handler, which paints its content over this
  // colour; TRUE would end it here and leave the page invisible.
  return FALSE;
}

// Matches on the function alone, as the colour pointer is not known here. Disconnecting also runs
// the closure's destroy notify, which frees that colour. Later loads find no handler left and
// change nothing.
void stop_painting_backdrop(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(paint_backdrop), nullptr);
}

}  // namespace

void install_window_backdrop(ShellApp& app, const std::filesystem::path& db_path) {
  // The path is captured by value because the hook outlives this call. The backdrop is worked out
  // anew for each window, from its own label.
  app.on_window_created.push_back([db_path](WebWindow& window) {
    const WindowBackdrop backdrop = window_backdrop(db_path, window.label);
    // GdkRGBA channels run from 0 to 1, so 51 becomes 51 / 255.0 = 0.2. The alpha of 1.0 makes the
    // paint cover the window's grey completely.
    auto* colour =
        new GdkRGBA{backdrop.red / 255.0, backdrop.green / 255.0, backdrop.blue / 255.0, 1.0};
    webkit_web_view_set_background_color(window.view, colour);
    // The draw handler owns the colour from here on: the destroy notify deletes it on
    // disconnection, or with the view if no load ever finishes.
    g_signal_connect_data(
        window.view, "draw", G_CALLBACK(paint_backdrop), colour,
        [](gpointer data, GClosure*) { delete static_cast<GdkRGBA*>(data); }, GConnectFlags(0));
    g_signal_connect(window.view, "load-changed", G_CALLBACK(stop_painting_backdrop), nullptr);
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(backdrop.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window.content_manager.get(), script);
  });
}

namespace {

Reply open_note_window(CommandContext& ctx) {
  const OpenNoteWindowPayload payload = ctx.payload(read_payload<OpenNoteWindowPayload>);
  auto& app = dynamic_cast<ShellApp&>(ctx.app());
  const std::string label = note_window_label(payload.note_id);
  // The label is derived from the note id, so asking again for an open note raises its window
  // instead of creating a second one under the same label.
  if (WebWindow* open = app.find_window(label)) {
    gtk_window_present(open->window);
    return resolve_null();
  }
  const WindowSpec spec = spec_for(label, note_window_page(payload.note_id), kNoteWindowDefaults);
  if (app.create_window(spec) == nullptr) {
    return Reply{false,
                 vx::NativeError::persistence("Could not open note window: the window could not "
                                              "be created")
                     .to_json_text()};
  }
  return resolve_null();
}

// The window named by the payload's "label", or the calling window.
WebWindow* target_window(CommandContext& ctx) {
  auto& app = dynamic_cast<ShellApp&>(ctx.app());
  // A missing payload, or a label that is not a string, leaves the caller's own label in place. A
  // string label that matches no window gives nullptr, with no fall back to the caller.
  std::string label = ctx.window_label();
  try {
    const nlohmann::json& payload = ctx.payload_value();
    if (payload.is_object() && payload.contains("label") && payload["label"].is_string()) {
      label = payload["label"].get<std::string>();
    }
  } catch (const ArgumentError&) {
    // No payload: the calling window.
  }
  return app.find_window(label);
}

Reply no_window() {
  return reject_with_text("no such window");
}

}  // namespace

WindowSpec library_window_spec(const std::string& label) {
  return spec_for(label, std::string(kLibraryPage), kLibraryWindowDefaults);
}

// `error` is written only on failure: either no label is free, or the window could not be created.
WebWindow* open_library_window(ShellApp& app, std::string& error) {
  const std::optional<std::string> label = next_library_label(app.window_labels());
  if (!label) {
    error = std::string(kTooManyWindows);
    return nullptr;
  }
  WebWindow* window = app.create_window(library_window_spec(*label));
  if (window == nullptr) error = "the window " + *label + " could not be created";
  return window;
}

std::vector<LibraryWindow> library_windows(ShellApp& app) {
  // Passing labels instead of the app selects the other overload, so this does not call itself.
  return library_windows(app.window_labels());
}

void supply_window_handlers(WindowHandlers& handlers) {
  handlers.open_note_window = open_note_window;
}

void register_window_automation_commands(Dispatcher& dispatcher) {
  // A close request, as the window's close button makes it.
  dispatcher.add({"automation_close_window", RunsOn::MainThread, [](CommandContext& ctx) {
                    WebWindow* w = target_window(ctx);
                    if (w == nullptr) return no_window();
                    // This only queues a close request, so the null reply does not mean that the
                    // window has gone.
                    gtk_window_close(w->window);
                    return resolve_null();
                  }});
  dispatcher.add({"automation_focus_window", RunsOn::MainThread, [](CommandContext& ctx) {
                    WebWindow* w = target_window(ctx);
                    if (w == nullptr) return no_window();
                    gtk_window_present(w->window);
                    return resolve_null();
                  }});
  dispatcher.add({"automation_window_xid", RunsOn::MainThread, [](CommandContext& ctx) {
                    WebWindow* w = target_window(ctx);
                    // The GdkWindow is null until the GTK window is realized, and on Wayland it is
                    // not an X11 window. Both cases get the same rejection as an unknown label,
                    // since there is no id to give.
                    GdkWindow* gdk = w ? gtk_widget_get_window(GTK_WIDGET(w->window)) : nullptr;
                    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return no_window();
                    return resolve_with(std::to_string(gdk_x11_window_get_xid(gdk)));
                  }});
}

}  // namespace vexalune::shell
