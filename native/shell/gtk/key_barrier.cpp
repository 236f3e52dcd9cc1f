#include "key_barrier.h"

#include <deque>

namespace vexalune::shell {

namespace {

// No keyboard has this key, and neither WebKit nor the page acts on it.
constexpr guint kMarkerKeyval = GDK_KEY_F35;
constexpr const char* kQueueKey = "vexalune-key-barrier";

template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

using TaskQueue = std::deque<std::function<void()>>;

TaskQueue& queue_of(WebKitWebView* view) {
  auto* queue = static_cast<TaskQueue*>(g_object_get_data(G_OBJECT(view), kQueueKey));
  if (queue == nullptr) {
    queue = new TaskQueue;
    g_object_set_data_full(G_OBJECT(view), kQueueKey, queue,
                           [](gpointer p) { delete static_cast<TaskQueue*>(p); });
  }
  return *queue;
}

bool is_marker(const GdkEventKey* event) {
  return event->keyval == kMarkerKeyval && event->hardware_keycode == 0 && event->send_event;
}

// The view a key handed back by WebKit came from, if it is one.
WebKitWebView* returning_view(const GdkEventKey* event) {
  if (event->window == nullptr) return nullptr;
  gpointer owner = nullptr;
  gdk_window_get_user_data(event->window, &owner);
  return owner != nullptr && WEBKIT_IS_WEB_VIEW(owner) ? WEBKIT_WEB_VIEW(owner) : nullptr;
}

// WebKit hands a key back to the window with a flag set on the view that
// lets the view's next key through to its parents; the view clears it when
// it sees the key again.
void clear_forward_flag(WebKitWebView* view, GdkEventKey* event) {
  gtk_widget_event(GTK_WIDGET(view), reinterpret_cast<GdkEvent*>(event));
}

void run_next(WebKitWebView* view) {
  TaskQueue& queue = queue_of(view);
  if (queue.empty()) return;
  std::function<void()> task = std::move(queue.front());
  queue.pop_front();
  task();
}

gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer) {
  if (!is_marker(event)) return FALSE;
  WebKitWebView* view = returning_view(event);
  if (view == nullptr) return TRUE;
  clear_forward_flag(view, event);
  run_next(view);
  return TRUE;
}

gboolean on_dialog_key(GtkWidget*, GdkEventKey* event, gpointer) {
  WebKitWebView* view = returning_view(event);
  if (view == nullptr) return FALSE;  // the user's own key for the dialog
  clear_forward_flag(view, event);
  if (is_marker(event)) run_next(view);
  return TRUE;
}

void send_marker(WebKitWebView* view) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
  if (target == nullptr) {
    run_next(view);  // not shown yet: no key can be queued to it
    return;
  }
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(target));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = kMarkerKeyval;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target))) {
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  }
  gtk_widget_event(GTK_WIDGET(view), event);
  gdk_event_free(event);
}

}  // namespace

void install_key_barrier(ShellApp& app) {
  app.on_window_created.push_back([](WebWindow& window) {
    g_signal_connect(window.window, "key-press-event", as_callback(on_window_key), nullptr);
  });
}

void after_queued_keys(WebWindow& window, std::function<void()> task) {
  queue_of(window.view).push_back(std::move(task));
  send_marker(window.view);
}

bool keys_pending(const WebWindow& window) {
  auto* queue = static_cast<TaskQueue*>(g_object_get_data(G_OBJECT(window.view), kQueueKey));
  return queue != nullptr && !queue->empty();
}

void run_waiting_tasks(WebWindow& window) {
  TaskQueue& queue = queue_of(window.view);
  while (!queue.empty()) run_next(window.view);
}

void pass_returned_keys(GtkWidget* dialog) {
  g_signal_connect(dialog, "key-press-event", as_callback(on_dialog_key), nullptr);
}

}  // namespace vexalune::shell
