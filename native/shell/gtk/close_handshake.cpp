#include "close_handshake.h"

#include <cstdio>

#include "app_menu.h"
#include "close_state.h"
#include "window_rules.h"

namespace vexalune::shell {

namespace {

constexpr std::string_view kRequestClose = "vexalune:request-close";

template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

void ask_to_save(ShellApp& app, const std::string& label) {
  if (!app.emit_to(label, kRequestClose, "null")) {
    std::fprintf(stderr, "Could not request save before closing %s: the event was refused\n",
                 label.c_str());
  }
}

// A page that crashed, or that WebKit reports as no longer answering, can
// never authorise its close.
void note_unanswerable_page(ShellApp& app, CloseState& state, const std::string& label) {
  WebWindow* window = app.find_window(label);
  if (window != nullptr && !webkit_web_view_get_is_web_process_responsive(window->view)) {
    state.page_unavailable(label);
  }
}

// How long a page may take to run a trivial script before it counts as hung.
constexpr guint kProbeTimeoutMs = 5000;
constexpr const char* kProbeKey = "vexalune-close-probe";

struct Probe {
  ShellApp* app;
  std::string label;
  WebKitWebView* view;  // compared only: the window may be gone
  guint timeout = 0;
  bool timed_out = false;
};

void clear_probe_mark(ShellApp& app, const std::string& label) {
  if (WebWindow* w = app.find_window(label)) {
    g_object_set_data(G_OBJECT(w->view), kProbeKey, nullptr);
  }
}

void on_probe_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  if (!probe->timed_out) {
    g_source_remove(probe->timeout);
    clear_probe_mark(*probe->app, probe->label);
  }
  delete probe;  // the timeout, if it fired, has let go of it
}

gboolean on_probe_timeout(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->timed_out = true;
  ShellApp& app = *probe->app;
  WebWindow* w = app.find_window(probe->label);
  if (w == nullptr || w->view != probe->view) return G_SOURCE_REMOVE;  // closed meanwhile
  clear_probe_mark(app, probe->label);
  // The page cannot answer: its close goes ahead.
  app.states().try_get<CloseState>()->page_unavailable(probe->label);
  gtk_window_close(w->window);
  return G_SOURCE_REMOVE;
}

// While a close is held back, checks that the page still runs scripts.
void probe_page(ShellApp& app, const std::string& label) {
  WebWindow* w = app.find_window(label);
  if (w == nullptr || g_object_get_data(G_OBJECT(w->view), kProbeKey) != nullptr) return;
  g_object_set_data(G_OBJECT(w->view), kProbeKey, GINT_TO_POINTER(1));
  auto* probe = new Probe{&app, label, w->view};
  probe->timeout = g_timeout_add(kProbeTimeoutMs, on_probe_timeout, probe);
  webkit_web_view_evaluate_javascript(w->view, "0", -1, nullptr, nullptr, nullptr, on_probe_answer,
                                      probe);
}

bool hold_close(ShellApp& app, const std::string& label) {
  CloseState& state = *app.states().try_get<CloseState>();
  note_unanswerable_page(app, state, label);
  switch (state.window_close_requested(label)) {
    case WindowCloseStep::Proceed:
      return false;
    case WindowCloseStep::RequestSave:
      ask_to_save(app, label);
      probe_page(app, label);
      return true;
    case WindowCloseStep::Wait:
      probe_page(app, label);
      return true;
  }
  return true;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                               gpointer data) {
  auto& app = *static_cast<ShellApp*>(data);
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), "vexalune-window"));
  if (window == nullptr) return;
  app.states().try_get<CloseState>()->page_unavailable(window->label);
}

struct CloseLater {
  ShellApp* app;
  std::string label;
};

gboolean close_window_later(gpointer data) {
  std::unique_ptr<CloseLater> task(static_cast<CloseLater*>(data));
  if (WebWindow* window = task->app->find_window(task->label)) gtk_window_close(window->window);
  return G_SOURCE_REMOVE;
}

gboolean exit_later(gpointer data) {
  request_exit(*static_cast<ShellApp*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

void install_close_handshake(ShellApp& app) {
  app.states().manage<CloseState>();
  app.on_close_requested = [&app](const std::string& label) { return hold_close(app, label); };
  app.on_window_created.push_back([&app](WebWindow& window) {
    g_signal_connect(window.view, "web-process-terminated", as_callback(on_web_process_terminated),
                     &app);
  });
  app.on_window_destroyed.push_back([&app](const std::string& label) {
    app.states().try_get<CloseState>()->window_destroyed(label);
    if (is_library_label(label)) refresh_app_menu(app);
  });
}

void request_exit(ShellApp& app) {
  CloseState& state = *app.states().try_get<CloseState>();
  const std::vector<std::string> labels = app.window_labels();
  for (const std::string& label : labels) note_unanswerable_page(app, state, label);
  const ExitPlan plan = state.exit_requested(labels);
  if (plan.proceed) {
    gtk_main_quit();
    return;
  }
  for (const std::string& label : labels) {
    // Authorised windows, those whose page cannot answer among them, go now.
    if (state.is_closing(label)) g_idle_add(close_window_later, new CloseLater{&app, label});
  }
  for (const std::string& label : labels) {
    if (!state.is_closing(label)) probe_page(app, label);
  }
  for (const std::string& label : plan.ask) ask_to_save(app, label);
}

void register_close_commands(Dispatcher& dispatcher) {
  dispatcher.add({"vx_frontend_ready", RunsOn::MainThread, [](CommandContext& ctx) {
                    const std::string& label = ctx.window_label();
                    if (ctx.state<CloseState>().frontend_ready(label)) {
                      ask_to_save(dynamic_cast<ShellApp&>(ctx.app()), label);
                    }
                    return resolve_null();
                  }});
  // After every store command sent before it: the saves a page made before
  // it authorised the close are done when the window or the process ends.
  dispatcher.add({"vx_finish_close", RunsOn::MainAfterStore, [](CommandContext& ctx) {
                    auto& app = dynamic_cast<ShellApp&>(ctx.app());
                    const std::string& label = ctx.window_label();
                    const std::size_t open = app.window_labels().size();
                    // The reply goes out before the window or the process ends.
                    if (ctx.state<CloseState>().finish_close(label, open) ==
                        FinishCloseStep::ExitApplication) {
                      g_idle_add(exit_later, &app);
                    } else {
                      g_idle_add(close_window_later, new CloseLater{&app, label});
                    }
                    return resolve_null();
                  }});
}

}  // namespace vexalune::shell
