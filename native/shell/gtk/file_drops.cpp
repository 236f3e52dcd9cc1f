/*
 * Turns GTK's drag signals on a web view into enter, over, leave and drop events for that window's
 * interface. The state kept on each view joins signals that arrive separately: motion gives the
 * position, the received data gives the file paths, and enter is sent once paths are known. A
 * leave is put off to an idle callback so that a drop can cancel it. Drags without a URI list, or
 * whose data is already known to hold no local files, are left to WebKit.
 */
#include "file_drops.h"

#include <string>
#include <vector>

namespace vexalune::shell {

namespace {

constexpr std::string_view kDropEvent = "vexalune-shell:file-drop";
constexpr const char* kStateKey = "vexalune-drop-state";

template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

// The drag over one view, from its first motion to its drop or leave.
struct DropState {
  ShellApp* app = nullptr;
  std::string label;
  // True once a URI list has arrived, even one without local files; empty paths alone would not
  // tell that from data still awaited.
  bool data_known = false;
  std::vector<std::string> paths;
  bool entered = false;
  // Set when a drop came before its data; on_data_received then completes it.
  bool drop_pending = false;
  int x = 0;
  int y = 0;
  guint leave_source = 0;
};

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

void emit(DropState& s, const char* type, bool with_paths) {
  nlohmann::ordered_json payload;
  payload["type"] = type;
  // Enter and drop carry the paths and the position, over only the position, and leave neither.
  if (with_paths) payload["paths"] = s.paths;
  if (std::string_view(type) != "leave") payload["position"] = {{"x", s.x}, {"y", s.y}};
  s.app->emit_to(s.label, kDropEvent,
                 payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Leaves leave_source alone: clearing the id here would lose track of a callback that is still
// queued.
void reset(DropState& s) {
  s.data_known = false;
  s.paths.clear();
  s.entered = false;
  s.drop_pending = false;
}

void cancel_leave(DropState& s) {
  if (s.leave_source != 0) {
    g_source_remove(s.leave_source);
    s.leave_source = 0;
  }
}

// Called on motion and on data arrival, so either can send the enter as soon as paths are known;
// the entered flag keeps it from being sent twice.
void maybe_enter(DropState& s) {
  if (s.entered || !s.data_known || s.paths.empty()) return;
  s.entered = true;
  emit(s, "enter", true);
}

DropState* state_of(GtkWidget* view) {
  return static_cast<DropState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint, gpointer) {
  DropState* s = state_of(view);
  if (s == nullptr || !offers_uri_list(context)) return FALSE;
  cancel_leave(*s);
  s->x = x;
  s->y = y;
  if (s->entered) {
    emit(*s, "over", false);
  } else {
    maybe_enter(*s);
  }
  return FALSE;  // WebKit goes on, so the page still sees its drag events
}

gboolean emit_leave(gpointer data) {
  auto* s = static_cast<DropState*>(data);
  // The source ends with this call, so its id is cleared lest cancel_leave remove it again.
  s->leave_source = 0;
  if (s->entered) emit(*s, "leave", false);
  reset(*s);
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer) {
  DropState* s = state_of(view);
  if (s == nullptr) return;
  // GTK sends a leave just before a drop: wait and see.
  cancel_leave(*s);
  s->leave_source = g_idle_add(emit_leave, s);
}

void deliver_drop(GtkWidget* view, DropState& s, GdkDragContext* context, guint time) {
  // Success is reported only with paths, and the FALSE asks the source not to delete its data.
  gtk_drag_finish(context, !s.paths.empty(), FALSE, time);
  if (!s.paths.empty()) {
    // A drop can beat the data, so the missing enter is sent first.
    if (!s.entered) emit(s, "enter", true);
    emit(s, "drop", true);
  } else if (s.entered) {
    emit(s, "leave", false);
  }
  reset(s);
  (void)view;
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  DropState* s = state_of(view);
  if (s == nullptr || !offers_uri_list(context)) return FALSE;
  cancel_leave(*s);
  s->x = x;
  s->y = y;
  if (s->data_known && s->paths.empty()) {
    reset(*s);
    return FALSE;  // links and text: WebKit's own drop
  }
  if (s->data_known) {
    deliver_drop(view, *s, context, time);
  } else {
    s->drop_pending = true;
    // The answer comes through on_data_received, which sees drop_pending and finishes the drop.
    gtk_drag_get_data(view, context, uri_list_atom(), time);
  }
  return TRUE;
}

void on_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                      guint, guint time, gpointer) {
  DropState* s = state_of(view);
  if (s == nullptr || gtk_selection_data_get_target(data) != uri_list_atom()) return;
  s->paths.clear();
  if (g_auto(GStrv) uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // URIs that are not local files, such as web links, convert to null and are skipped.
      if (g_autofree gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        s->paths.emplace_back(path);
      }
    }
  }
  s->data_known = true;
  if (s->drop_pending) {
    deliver_drop(view, *s, context, time);
    // The drag is already finished, so later handlers of this signal must not process the data as
    // well.
    g_signal_stop_emission_by_name(view, "drag-data-received");
    return;
  }
  maybe_enter(*s);
}

}  // namespace

void install_file_drops(ShellApp& app) {
  app.on_window_created.push_back([&app](WebWindow& window) {
    auto* s = new DropState;
    s->app = &app;
    s->label = window.label;
    g_object_set_data_full(G_OBJECT(window.view), kStateKey, s, [](gpointer p) {
      auto* state = static_cast<DropState*>(p);
      // A queued emit_leave would otherwise run with a freed state.
      if (state->leave_source != 0) g_source_remove(state->leave_source);
      delete state;
    });
    g_signal_connect(window.view, "drag-motion", as_callback(on_motion), nullptr);
    g_signal_connect(window.view, "drag-leave", as_callback(on_leave), nullptr);
    g_signal_connect(window.view, "drag-drop", as_callback(on_drop), nullptr);
    g_signal_connect(window.view, "drag-data-received", as_callback(on_data_received), nullptr);
  });
}

}  // namespace vexalune::shell
