#include "close_handshake.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "app_menu.h"
#include "close_state.h"
#include "key_barrier.h"
#include "modal_dialog.h"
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

// How long a page may take to take its keys and run a trivial script
// before the user is asked whether to wait for it.
constexpr guint kWatchMs = 5000;

// A close held back for a window whose page has not answered yet.
struct CloseWatch {
  WebKitWebView* view = nullptr;  // compared only: the window may be gone
  guint timer = 0;
  bool probe_pending = false;
  GtkWidget* dialog = nullptr;
};

std::map<std::string, CloseWatch>& watches() {
  static std::map<std::string, CloseWatch> all;
  return all;
}

// Windows whose close or exit request is held back for their page.
std::set<std::string>& held_closes() {
  static std::set<std::string> labels;
  return labels;
}

void watch_close(ShellApp& app, const std::string& label);

void close_dialog(CloseWatch& watch) {
  if (watch.dialog != nullptr) gtk_widget_destroy(watch.dialog);
  watch.dialog = nullptr;
}

void forget_watch(const std::string& label) {
  auto it = watches().find(label);
  if (it == watches().end()) return;
  if (it->second.timer != 0) g_source_remove(it->second.timer);
  close_dialog(it->second);
  watches().erase(it);
}

struct WatchRef {
  ShellApp* app;
  std::string label;
  WebKitWebView* view;
};

CloseWatch* live_watch(const WatchRef& ref) {
  auto it = watches().find(ref.label);
  return it != watches().end() && it->second.view == ref.view ? &it->second : nullptr;
}

void on_probe_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WatchRef> ref(static_cast<WatchRef*>(data));
  // The answer itself does not matter, only that it came.
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  CloseWatch* watch = live_watch(*ref);
  if (watch == nullptr) return;
  watch->probe_pending = false;
  if (watch->dialog == nullptr) return;
  // The page answers again: no need to ask; watch it once more.
  close_dialog(*watch);
  watch_close(*ref->app, ref->label);
}

void on_dialog_response(GtkDialog*, gint response, gpointer data) {
  // Destroying the dialog frees `data`.
  const WatchRef ref = *static_cast<WatchRef*>(data);
  CloseWatch* watch = live_watch(ref);
  if (watch == nullptr) return;
  close_dialog(*watch);
  ShellApp& app = *ref.app;
  WebWindow* window = app.find_window(ref.label);
  if (window == nullptr) return;
  if (response == GTK_RESPONSE_REJECT) {
    // The user gives up what the page has not saved.
    app.states().try_get<CloseState>()->page_unavailable(ref.label);
    gtk_window_close(window->window);
    return;
  }
  watch_close(app, ref.label);
}

void ask_whether_to_wait(ShellApp& app, const std::string& label, CloseWatch& watch) {
  WebWindow* window = app.find_window(label);
  if (window == nullptr || watch.dialog != nullptr) return;
  GtkWidget* dialog = new_modal_dialog(
      window->window, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "This window is not responding",
      "It has not saved its notes yet. You can wait for it, or close it and lose the changes "
      "it has not saved.");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Close Without Saving", GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Wait", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect_data(
      dialog, "response", as_callback(on_dialog_response), new WatchRef{&app, label, window->view},
      [](gpointer data, GClosure*) { delete static_cast<WatchRef*>(data); }, GConnectFlags{});
  watch.dialog = dialog;
  gtk_widget_show(dialog);
}

gboolean on_watch_timeout(gpointer data) {
  const auto* ref = static_cast<const WatchRef*>(data);  // freed with the source
  CloseWatch* watch = live_watch(*ref);
  if (watch == nullptr) return G_SOURCE_REMOVE;
  watch->timer = 0;
  ShellApp& app = *ref->app;
  WebWindow* window = app.find_window(ref->label);
  if (window == nullptr || app.states().try_get<CloseState>()->is_closing(ref->label)) {
    return G_SOURCE_REMOVE;
  }
  if (watch->probe_pending) {
    ask_whether_to_wait(app, ref->label, *watch);
    return G_SOURCE_REMOVE;
  }
  if (keys_pending(*window)) {
    // The page runs scripts but kept the marker behind its keys for itself:
    // every key has reached it by now.
    run_waiting_tasks(*window);
    watch_close(app, ref->label);
    return G_SOURCE_REMOVE;
  }
  // The page answers and has the request: the rest is its own.
  forget_watch(ref->label);
  return G_SOURCE_REMOVE;
}

// While a close is held back, checks that the page still takes its keys and
// runs scripts; one that does not for 5 s brings up the question.
void watch_close(ShellApp& app, const std::string& label) {
  WebWindow* window = app.find_window(label);
  if (window == nullptr) return;
  held_closes().insert(label);
  CloseWatch& watch = watches()[label];
  if (watch.view != window->view) watch = CloseWatch{window->view};
  if (watch.timer != 0 || watch.dialog != nullptr) return;
  watch.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kWatchMs, on_watch_timeout,
                                   new WatchRef{&app, label, window->view},
                                   [](gpointer data) { delete static_cast<WatchRef*>(data); });
  if (!watch.probe_pending) {
    watch.probe_pending = true;
    webkit_web_view_evaluate_javascript(window->view, "0", -1, nullptr, nullptr, nullptr,
                                        on_probe_answer, new WatchRef{&app, label, window->view});
  }
}

// The save request goes out behind the keys the window has already taken,
// so that the save holds all of them.
void ask_after_keys(ShellApp& app, const std::string& label) {
  WebWindow* window = app.find_window(label);
  if (window == nullptr) return;
  after_queued_keys(*window, [&app, label] { ask_to_save(app, label); });
}

bool hold_close(ShellApp& app, const std::string& label, WindowCloseStep step) {
  switch (step) {
    case WindowCloseStep::Proceed:
      return false;
    case WindowCloseStep::RequestSave:
      ask_after_keys(app, label);
      watch_close(app, label);
      return true;
    case WindowCloseStep::Wait:
      watch_close(app, label);
      return true;
  }
  return true;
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

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                               gpointer data) {
  auto& app = *static_cast<ShellApp*>(data);
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), "vexalune-window"));
  if (window == nullptr) return;
  // An ended page can never save or authorise: its window closes without it.
  app.states().try_get<CloseState>()->page_unavailable(window->label);
  if (held_closes().contains(window->label)) {
    forget_watch(window->label);
    g_idle_add(close_window_later, new CloseLater{&app, window->label});
  }
}

gboolean exit_later(gpointer data) {
  request_exit(*static_cast<ShellApp*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

void install_close_handshake(ShellApp& app) {
  app.states().manage<CloseState>();
  app.on_close_requested = [&app](const std::string& label) {
    return hold_close(app, label,
                      app.states().try_get<CloseState>()->window_close_requested(label));
  };
  // As the window's own close: the page saves and authorises it first.
  app.on_view_close_requested = [&app](const std::string& label) {
    return hold_close(app, label, app.states().try_get<CloseState>()->view_close_requested(label));
  };
  app.on_window_created.push_back([&app](WebWindow& window) {
    g_signal_connect(window.view, "web-process-terminated", as_callback(on_web_process_terminated),
                     &app);
  });
  app.on_window_destroyed.push_back([&app](const std::string& label) {
    forget_watch(label);
    held_closes().erase(label);
    app.states().try_get<CloseState>()->window_destroyed(label);
    if (is_library_label(label)) refresh_app_menu(app);
  });
}

void request_exit(ShellApp& app) {
  CloseState& state = *app.states().try_get<CloseState>();
  const std::vector<std::string> labels = app.window_labels();
  const ExitPlan plan = state.exit_requested(labels);
  if (plan.proceed) {
    gtk_main_quit();
    return;
  }
  for (const std::string& label : labels) {
    // Authorised windows, those whose page has ended among them, go now.
    if (state.is_closing(label)) g_idle_add(close_window_later, new CloseLater{&app, label});
  }
  for (const std::string& label : labels) {
    if (!state.is_closing(label)) watch_close(app, label);
  }
  for (const std::string& label : plan.ask) ask_after_keys(app, label);
}

void supply_close_handlers(WindowHandlers& handlers) {
  handlers.frontend_ready = [](CommandContext& ctx) {
    const std::string& label = ctx.window_label();
    if (ctx.state<CloseState>().frontend_ready(label)) {
      ask_after_keys(dynamic_cast<ShellApp&>(ctx.app()), label);
    }
    return resolve_null();
  };
  // Runs after every store command sent before it (the table says so): the
  // saves a page made before it authorised the close are done when the
  // window or the process ends.
  handlers.finish_close = [](CommandContext& ctx) {
    auto& app = dynamic_cast<ShellApp&>(ctx.app());
    const std::string& label = ctx.window_label();
    // The reply goes out before the window or the process ends.
    switch (ctx.state<CloseState>().finish_close(label, app.window_labels())) {
      case FinishCloseStep::ExitApplication:
        g_idle_add(exit_later, &app);
        break;
      case FinishCloseStep::CloseWindow:
        g_idle_add(close_window_later, new CloseLater{&app, label});
        break;
      case FinishCloseStep::Ignore:
        break;
    }
    return resolve_null();
  };
}

void register_close_automation_commands(Dispatcher& dispatcher) {
  // [{"label", "title", "text", "secondary", "modal", "parent"}]: the
  // questions on screen for pages that do not answer.
  dispatcher.add({"automation_close_questions", RunsOn::MainThread, [](CommandContext& ctx) {
                    auto& app = dynamic_cast<ShellApp&>(ctx.app());
                    nlohmann::ordered_json list = nlohmann::ordered_json::array();
                    for (const auto& [label, watch] : watches()) {
                      if (watch.dialog == nullptr) continue;
                      g_autofree gchar* text = nullptr;
                      g_autofree gchar* secondary = nullptr;
                      g_object_get(watch.dialog, "text", &text, "secondary-text", &secondary,
                                   nullptr);
                      GtkWindow* dialog = GTK_WINDOW(watch.dialog);
                      WebWindow* parent = app.find_window(gtk_window_get_transient_for(dialog));
                      list.push_back({{"label", label},
                                      {"title", gtk_window_get_title(dialog)},
                                      {"text", text ? text : ""},
                                      {"secondary", secondary ? secondary : ""},
                                      {"modal", gtk_window_get_modal(dialog) != FALSE},
                                      {"parent", parent ? parent->label : ""}});
                    }
                    return resolve_with(list.dump());
                  }});
  // {"label", "answer": "wait" | "close"}, as the question's buttons answer.
  dispatcher.add({"automation_answer_close_question", RunsOn::MainThread, [](CommandContext& ctx) {
                    const nlohmann::json& p = ctx.payload_value();
                    auto it = watches().find(p.value("label", ""));
                    if (it == watches().end() || it->second.dialog == nullptr) {
                      return reject_with_text("no such question");
                    }
                    gtk_dialog_response(GTK_DIALOG(it->second.dialog),
                                        p.value("answer", "") == "close" ? GTK_RESPONSE_REJECT
                                                                         : GTK_RESPONSE_ACCEPT);
                    return resolve_null();
                  }});
  // {"label"}: ends the window's web process, as a crash would.
  dispatcher.add({"automation_terminate_web_process", RunsOn::MainThread, [](CommandContext& ctx) {
                    auto& app = dynamic_cast<ShellApp&>(ctx.app());
                    WebWindow* w = app.find_window(ctx.payload_value().value("label", ""));
                    if (w == nullptr) return reject_with_text("no such window");
                    webkit_web_view_terminate_web_process(w->view);
                    return resolve_null();
                  }});
}

}  // namespace vexalune::shell
