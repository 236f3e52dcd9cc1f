/*
 * Runs the shell's WebKit windows: makes them, serves their files on a custom scheme, and carries
 * calls and events between pages and commands. A call is parsed on the GTK thread or, when large,
 * off it, then dispatched with a responder that answers it once. Answers return to the main
 * thread, which sends them in order for each window, large ones through a sealed memfd. Windows
 * belong to the main thread; work that may outlast one keeps its label and looks it up again. A
 * reload raises the window's document number, which marks earlier answers as outdated.
 */
#include "shell_app.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>

#include "bridge_script.h"
#include "floor_window.h"
#include "ipc_json.h"
#include "permissions.h"
#include "reply_bytes.h"
#include "vx/utf8.h"

// Symbols linked into the program: the PNG lies between the two, so their difference is its size.
extern "C" const std::uint8_t vx_window_icon[];
extern "C" const std::uint8_t vx_window_icon_end[];

namespace vexalune::shell {

namespace {

// The application icon (512 x 512 RGBA) for every window.
void set_default_window_icon() {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  gsize size = static_cast<gsize>(vx_window_icon_end - vx_window_icon);
  // The pixbuf is complete only after a successful close, so it is fetched after that. It stays
  // the loader's; the default icon keeps a reference of its own.
  if (gdk_pixbuf_loader_write(loader, vx_window_icon, size, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
}

constexpr const char* kScheme = "vexalune";
constexpr const char* kChannel = "vexalune";
// The extension's message with a call's bytes, the same on both sides.
constexpr const char* kCallBytesMessage = "vexalune-call-bytes";
// Replies above this size go to the page as a number to fetch on the scheme
// under kHeldReplyPath: making a 25 MB JavaScript string on the GTK thread
// takes most of a second.
constexpr std::size_t kHeldReplyMinimum = 64 * 1024;
constexpr std::string_view kHeldReplyPath = "/ipc-reply/";
// Calls from this size on, of commands that run off the GTK thread, are
// parsed where they run: parsing a 3 MB import and freeing its values takes
// the GTK thread most of 100 ms.
constexpr std::size_t kReadInTurnMinimum = 64 * 1024;

// Lets handlers of any signature go to g_signal_connect. The compiler no longer checks them, so a
// handler's parameters must match its signal's.
template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

// A task on the heap, so that it fits through GLib's untyped data pointer. The function that runs
// it also frees it.
struct MainTask {
  std::function<void()> run;
};

gboolean run_main_task(gpointer data) {
  std::unique_ptr<MainTask> task(static_cast<MainTask*>(data));
  task->run();
  // One run only: the task is freed on return, and a source that stayed would call it again.
  return G_SOURCE_REMOVE;
}

// The task and its captures are freed on the pool's thread, so anything that only the main thread
// may drop has to be moved on before the task ends.
void run_pool_task(gpointer data, gpointer) {
  std::unique_ptr<MainTask> task(static_cast<MainTask*>(data));
  task->run();
}

// Invalid UTF-8 is written as replacement characters, where the default handler would throw.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A response with `data` as its body.
WebKitURISchemeResponse* response_with(GBytes* data, const char* mime, const std::string* csp) {
  // The stream keeps its own reference to the bytes, so the caller may drop its one after this
  // call.
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime);
  // The response takes these headers over, so they are not freed here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  if (csp != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  return response;
}

// A response with `text` as its body, which it takes over without a copy.
WebKitURISchemeResponse* response_owning(std::string text, const char* mime,
                                         const std::string* csp) {
  // The GBytes point into this string and delete it with their last reference, which the
  // response's stream may hold long after this function has returned.
  auto* owned = new std::string(std::move(text));
  GBytes* data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  WebKitURISchemeResponse* response = response_with(data, mime, csp);
  g_bytes_unref(data);
  return response;
}

// Resolves the page's promise with the reply's JSON text or rejects it with the same kind of text.
// The text goes as a C string and would end at the first zero, so a reply of bytes must not come
// this way.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* js, const Reply& r) {
  if (r.ok) {
    g_autoptr(JSCValue) value = jsc_value_new_string(js, r.json.c_str());
    webkit_script_message_reply_return_value(reply, value);
  } else {
    webkit_script_message_reply_return_error_message(reply, r.json.c_str());
  }
}

}  // namespace

// Deleter for a descriptor kept in a heap int, which lets a smart pointer own it.
void OutgoingAnswer::Close::operator()(int* fd) const {
  close(*fd);
  delete fd;
}

ShellApp::ShellApp(AppConfig config, const EmbeddedFileTable& files, Dispatcher dispatcher,
                   bool automation)
    : config_(std::move(config)),
      files_(files),
      dispatcher_(std::move(dispatcher)),
      automation_(automation) {
  // At most four tasks run at a time; further ones wait in the pool.
  pool_ = g_thread_pool_new(run_pool_task, nullptr, 4, FALSE, nullptr);
  set_default_window_icon();
  context_ = webkit_web_context_new();
  std::string extensions = web_extensions_directory();
  // Set before any page is loaded, since web processes take the folder when they start. Without
  // it, large replies are held for the scheme and calls sent as bytes are refused.
  if (!extensions.empty()) {
    webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
    reply_bytes_extension_ = true;
  }
  webkit_web_context_register_uri_scheme(context_, kScheme, on_uri_scheme_request, this, nullptr);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", as_callback(on_automation_started), this);
  }
}

ShellApp::~ShellApp() {
  store_queue_.stop();
  // Tasks still queued are run and waited for: they hold a bare `this`, which must stay valid
  // until the last one has ended.
  if (pool_ != nullptr) g_thread_pool_free(pool_, FALSE, TRUE);
}

// An empty page gives the bare prefix of the shell's own pages, which on_user_message compares a
// sender with.
std::string ShellApp::page_uri(std::string_view page) {
  return std::string(kScheme) + "://localhost/" + std::string(page);
}

// On the thread that owns the main context the task runs before this returns; from other threads
// it is handed over. Code on the main thread must therefore expect the task's effects, such as a
// sent answer or a delivered event, as soon as the call is back.
void ShellApp::run_on_main(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  g_main_context_invoke(nullptr, run_main_task, new MainTask{std::move(task)});
}

// Tasks may overtake one another here; those that must keep their order go through
// run_in_store_order.
void ShellApp::spawn(std::function<void()> task) {
  g_thread_pool_push(pool_, new MainTask{std::move(task)}, nullptr);
}

void ShellApp::run_in_store_order(std::function<void()> task) {
  store_queue_.push(std::move(task));
}

WebWindow* ShellApp::create_window(const WindowSpec& window_spec) {
  // A label names one window at a time: a second request for it makes nothing and gets nullptr.
  if (windows_.count(window_spec.label) != 0) return nullptr;
  auto win = std::make_unique<WebWindow>();
  win->label = window_spec.label;

  win->content_manager.reset(webkit_user_content_manager_new());
  std::string script = bridge_script_for(window_spec.label);
  // At document start and in the top frame only: the bridge is there before the page's first
  // script runs, and nested frames get none.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(win->content_manager.get(), user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(win->content_manager.get(),
                                                                         kChannel, nullptr);
  // The part after the colons selects the channel and must spell the same name as kChannel, or no
  // message arrives.
  g_signal_connect(win->content_manager.get(), "script-message-with-reply-received::vexalune",
                   as_callback(on_script_message), this);

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The pages draw nothing that needs the GPU; without compositing no view
  // sets up GL, which on a machine without a GPU means Mesa's software
  // rasterizer in every web process, slow to start and heavy in memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The context, the content manager and the automation flag can be given only while the view is
  // constructed, so they are passed here and not set afterwards.
  win->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                           "user-content-manager", win->content_manager.get(),
                                           "settings", settings, "is-controlled-by-automation",
                                           automation_ ? TRUE : FALSE, nullptr));
  // Signal handlers get just the view or the manager and find the window record under this key.
  // The pointer owns nothing: on_window_destroy clears it as the record goes.
  g_object_set_data(G_OBJECT(win->view), "vexalune-window", win.get());
  g_object_set_data(G_OBJECT(win->content_manager.get()), "vexalune-window", win.get());
  g_signal_connect(win->view, "decide-policy", as_callback(on_decide_policy), this);
  g_signal_connect(win->view, "load-changed", as_callback(on_load_changed), this);
  g_signal_connect(win->view, "user-message-received", as_callback(on_user_message), this);
  g_signal_connect(win->view, "close", as_callback(on_view_close), this);

  win->window = floor_window_new();
  gtk_window_set_title(win->window, window_spec.title.c_str());
  gtk_window_set_default_size(win->window, window_spec.width, window_spec.height);
  if (window_spec.min_width > 0 || window_spec.min_height > 0) {
    // The minimum is the page's (inner) size: window geometry hints would
    // also count the title bar and the client-side shadow.
    gtk_widget_set_size_request(GTK_WIDGET(win->view), window_spec.min_width,
                                window_spec.min_height);
  }
  if (window_spec.title_text_hidden) {
    // Keep the title bar and its buttons; show no title text.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    // The window takes its title from the bar: keep it, hidden by the custom title.
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), window_spec.title.c_str());
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(""));
    gtk_widget_show_all(bar);
    gtk_window_set_titlebar(win->window, bar);
  }
  g_object_set_data(G_OBJECT(win->window), "vexalune-window", win.get());
  win->content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(win->content, GTK_WIDGET(win->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(win->window), GTK_WIDGET(win->content));
  g_signal_connect(win->window, "delete-event", as_callback(on_delete_event), this);
  g_signal_connect(win->window, "destroy", as_callback(on_window_destroy), this);

  // The map owns the record through a pointer, so `raw` stays valid after the move and while other
  // windows come and go.
  WebWindow* raw = win.get();
  windows_.emplace(window_spec.label, std::move(win));
  // The hooks run once the window can be found by its label, but before it is shown or loads
  // anything, so handlers they connect miss neither the first key nor the first load.
  for (auto& hook : on_window_created) hook(*raw);
  gtk_widget_show_all(GTK_WIDGET(raw->window));
  webkit_web_view_load_uri(raw->view, page_uri(window_spec.page).c_str());
  return raw;
}

void ShellApp::ensure_started() {
  if (started_) return;
  // Set before the hook runs, so that a call from within the hook does nothing.
  started_ = true;
  if (on_start) on_start();
}

WebWindow* ShellApp::main_window() {
  const WindowDefinition& def = config_.main_window;
  // Asking again while the window is open gives the same one; after it was closed, a new one is
  // made.
  if (WebWindow* existing = find_window(def.label)) return existing;
  return create_window(WindowSpec{def.label, def.page, def.title, def.width, def.height,
                                  def.min_width, def.min_height, def.title_text_hidden});
}

WebWindow* ShellApp::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// For GTK callbacks, which know the widget and not the label. A window that is not in the table,
// such as a dialog, gives nullptr.
WebWindow* ShellApp::find_window(GtkWindow* window) {
  for (auto& [label, w] : windows_) {
    if (w->window == window) return w.get();
  }
  return nullptr;
}

std::vector<std::string> ShellApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows_) labels.push_back(label);
  return labels;
}

void ShellApp::destroy_window(std::string_view label) {
  WebWindow* w = find_window(label);
  // This leads to on_window_destroy, which removes the record: `w` must not be used after the
  // call.
  if (w != nullptr) gtk_widget_destroy(GTK_WIDGET(w->window));
}

// These listeners hear what pages emit to all; events sent by native code through emit_all or
// emit_to go to windows only.
void ShellApp::listen_native(std::string event, NativeListener listener) {
  native_listeners_[std::move(event)].push_back(std::move(listener));
}

// True says that the name is valid, not that a window took the event. Name and payload are copied,
// since delivery from another thread may happen after the caller has returned.
bool ShellApp::emit_all(std::string_view event, const std::string& payload_json) {
  if (!is_valid_event_name(event)) return false;
  run_on_main([this, event = std::string(event), payload_json] {
    for (auto& [label, w] : windows_) deliver(*w, event, payload_json);
  });
  return true;
}

bool ShellApp::emit_to(std::string_view label, std::string_view event,
                       const std::string& payload_json) {
  if (!is_valid_event_name(event)) return false;
  // The window is looked up at delivery; when the label names none, the event is dropped and the
  // result is still true.
  run_on_main([this, label = std::string(label), event = std::string(event), payload_json] {
    if (WebWindow* w = find_window(label)) deliver(*w, event, payload_json);
  });
  return true;
}

void ShellApp::deliver(WebWindow& window, std::string_view event, const std::string& payload_json) {
  // Only windows whose interface may listen, and listens, get the event.
  if (!is_operation_allowed(config_.permissions, window.label, "event:listen")) return;
  if (window.listened_events.count(event) == 0) return;
  // The name is quoted by dump, but the payload is pasted in as it stands, so it must be JSON
  // text. Event "saved" with payload {"n":1} gives the call deliver("saved",{"n":1}). The test in
  // front makes the script do nothing in a page without the bridge.
  std::string script = "window.__VEXALUNE_IPC__&&window.__VEXALUNE_IPC__.deliver(" +
                       dump(nlohmann::json(std::string(event))) + "," + payload_json + ");";
  // Until the page reports ready, its scripts are kept in the order they were emitted;
  // flush_pending sends them, and a new load discards them.
  if (!window.page_ready) {
    window.pending_scripts.push_back(std::move(script));
    return;
  }
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void ShellApp::flush_pending(WebWindow& window) {
  std::vector<std::string> scripts;
  // Taken out first, so the window's list is already empty while the scripts are sent and none
  // goes twice.
  scripts.swap(window.pending_scripts);
  for (const auto& s : scripts) {
    webkit_web_view_evaluate_javascript(window.view, s.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

void ShellApp::on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(manager), "vexalune-window"));
  JSCContext* js = jsc_value_get_context(value);
  std::shared_ptr<char> text;
  if (window != nullptr && jsc_value_is_string(value)) {
    // Shared, so that handle_message can pass the text to another thread without a copy; the last
    // holder frees it.
    text.reset(jsc_value_to_string(value), g_free);
  }
  if (text == nullptr) {
    // Errors travel as JSON text, hence the quotes inside the string.
    webkit_script_message_reply_return_error_message(reply, "\"Malformed IPC message\"");
    return;
  }
  app->handle_message(*window, std::move(text), reply, js);
}

// Sorts a message by kind: a number of call bytes is claimed, a message to the shell itself is
// answered at once, and a command waits its turn in calls_. For a text of 64 KiB or more, the
// command's name at its start decides whether to parse it here or leave it whole for the thread
// that runs the command.
void ShellApp::handle_message(WebWindow& window, std::shared_ptr<char> text,
                              WebKitScriptMessageReply* reply, JSCContext* js) {
  const std::string_view view(text.get());
  // A large call of a command that runs off the GTK thread is parsed there,
  // in its turn: the main loop stays free, store commands keep their order.
  RunsOn read_on = RunsOn::MainThread;
  std::string command;
  if (view.size() >= kReadInTurnMinimum) {
    if (std::optional<std::string_view> name = leading_invoke_command(view)) {
      // A text without a leading name, or with one the dispatcher does not know, is parsed here,
      // where the full message decides.
      read_on = dispatcher_.runs_on(*name).value_or(RunsOn::MainThread);
      command = std::string(*name);
    }
  }
  const bool read_later = read_on != RunsOn::MainThread;
  auto message = std::make_shared<IpcMessage>();
  if (!read_later) {
    *message = read_ipc_message(std::make_shared<const std::string>(view));
    if (message->kind == IpcMessage::Kind::CallBytes) {
      claim_call_bytes(window, message->call_bytes, reply, js);
      return;
    }
    if (message->kind != IpcMessage::Kind::Invoke) {
      send_reply(reply, js, handle_page_message(window, *message));
      return;
    }
    command = message->call.command;
  }
  // Made before the call may have to wait, so that a call dropped while waiting is answered as
  // well.
  Responder respond = responder_for(window, reply, js, command);
  // After a call still waiting for its bytes, in its order.
  IncomingCall call = [this, label = window.label, read_later, read_on, text = std::move(text),
                       message, respond](ClaimOutcome outcome, std::optional<CallFd>) mutable {
    // The call may have waited, and its window may have gone: only the label was kept, and the
    // window is looked up anew.
    WebWindow* w = find_window(label);
    if (outcome == ClaimOutcome::Dropped || w == nullptr) {
      respond(reject_with_text(w == nullptr ? "Window closed" : "Page reloaded"));
      return;
    }
    if (read_later) {
      read_in_turn(
          *w, read_on,
          [text = std::move(text)] { return std::make_shared<const std::string>(text.get()); },
          respond);
      return;
    }
    dispatch_call(message->call, label, respond);
  };
  // Runs what is ready now. Behind a call whose bytes have not come, this one stays in calls_ and
  // runs from a later turn.
  run_calls(calls_.call(window.label, std::move(call)));
}

// The responder may be called on any thread: it packs the answer there and posts it to the main
// thread. It remembers the document of this moment, by which send_answers recognizes an answer to
// a page since reloaded.
Responder ShellApp::responder_for(const WebWindow& window, WebKitScriptMessageReply* reply,
                                  JSCContext* js, const std::string& command) {
  // The reply may come later (task-runtime commands): keep it and its context.
  webkit_script_message_reply_ref(reply);
  // Exactly one answer per call: the page's promise never stays pending and
  // the reply is released once. The context moves on to the main thread,
  // which alone may drop it.
  return respond_once(
      [this, reply, js = share_ref(js), label = window.label, document = window.document,
       command](Reply r) mutable {
        OutgoingAnswer a;
        // Adopts the reference taken above. That is right for one run only, which respond_once
        // ensures.
        a.reply.reset(reply);
        a.js = std::move(js);
        a.document = document;
        // The copy into the memfd is made here, off the GTK thread.
        if (r.ok && (r.bytes || r.json.size() >= kHeldReplyMinimum)) {
          // Bytes of any size and texts of 64 KiB or more go into a memfd. When none can be made,
          // a text still goes as a string.
          int fd = sealed_memfd(r.json);
          if (fd >= 0) {
            a.bytes.reset(new int(fd));
            // The memfd holds the text now. The swap gives the memory back at once, which clear()
            // need not do.
            std::string().swap(r.json);
          } else if (r.bytes) {
            // Bytes cannot go as a JavaScript string.
            r = reject_with_text("Command " + command + " failed: its reply could not be sent");
          }
        }
        // Let go here, off the GTK thread, once the answer is posted.
        std::shared_ptr<const void> release = std::move(r.release_after);
        a.value = std::move(r);
        // std::function must be copyable and the answer can only be moved, so it travels in a
        // shared_ptr.
        run_on_main([this, label, a = std::make_shared<OutgoingAnswer>(std::move(a))]() mutable {
          answer(label, std::move(*a));
        });
        release.reset();
      },
      reject_with_text("Command " + command + " failed: no reply"));
}

void ShellApp::run_calls(std::vector<CallClaims<CallFd, IncomingCall>::Ready> ready) {
  // The list is this function's own, so a call that leads back into calls_ does not disturb the
  // loop.
  for (auto& r : ready) r.call(r.outcome, std::move(r.bytes));
}

// The page's message holds only a number; the bytes come on their own through on_user_message.
// calls_ pairs the two by window label and number, and the call then goes on to read_call_bytes.
void ShellApp::claim_call_bytes(WebWindow& window, std::uint64_t id,
                                WebKitScriptMessageReply* reply, JSCContext* js) {
  const std::string unread = "Call " + std::to_string(id) + " could not be read";
  if (!reply_bytes_extension_) {
    // No extension sends bytes: nothing would ever come for the number.
    webkit_script_message_reply_return_error_message(reply, dump(nlohmann::json(unread)).c_str());
    return;
  }
  // The message handler returns before the bytes are there, so the reply is kept by a reference
  // that ends with the last copy of the call.
  webkit_script_message_reply_ref(reply);
  std::shared_ptr<WebKitScriptMessageReply> kept(reply, webkit_script_message_reply_unref);
  IncomingCall call = [this, label = window.label, kept, js = share_ref(js), unread](
                          ClaimOutcome outcome, std::optional<CallFd> fd) {
    WebWindow* w = find_window(label);
    // The first reason that fits is given: no window, then a reload, then missing bytes. An fd
    // that is there but empty is how on_user_message passes on a memfd it could not use.
    const char* refused = w == nullptr                       ? "Window closed"
                          : outcome == ClaimOutcome::Dropped ? "Page reloaded"
                          : !fd || !*fd                      ? unread.c_str()
                                                             : nullptr;
    if (refused != nullptr) {
      webkit_script_message_reply_return_error_message(
          kept.get(), dump(nlohmann::json(std::string(refused))).c_str());
      return;
    }
    read_call_bytes(*w, std::move(*fd), kept, js);
  };
  run_calls(calls_.claim(window.label, id, std::move(call)));
}

void ShellApp::read_call_bytes(WebWindow& window, CallFd fd,
                               std::shared_ptr<WebKitScriptMessageReply> reply,
                               std::shared_ptr<JSCContext> js) {
  // Shared with the loading task below; the descriptor closes when the last of them lets go.
  std::shared_ptr<int> bytes(fd.release(), OutgoingAnswer::Close{});
  // The command's name leads the text: a few bytes of it choose the turn.
  char lead[512];
  // At most 512 bytes from the start. `name` points into `lead`, so the command is copied to a
  // string before it is passed on.
  const ssize_t n = pread(*bytes, lead, sizeof lead, 0);
  std::optional<std::string_view> name =
      n > 0 ? leading_invoke_command(std::string_view(lead, static_cast<std::size_t>(n)))
            : std::nullopt;
  const std::string command = name ? std::string(*name) : std::string();
  RunsOn runs_on =
      name ? dispatcher_.runs_on(*name).value_or(RunsOn::MainThread) : RunsOn::MainThread;
  // Even a call of the GTK thread is read off it, then handed back.
  if (runs_on == RunsOn::MainThread) runs_on = RunsOn::TaskRuntime;
  // Takes references of its own to the reply and the context; the ones passed in are not needed
  // past this function.
  Responder respond = responder_for(window, reply.get(), js.get(), command);
  read_in_turn(
      window, runs_on,
      [bytes]() -> std::shared_ptr<const std::string> {
        // The memfd was found to be sealed when it arrived, so its size and contents cannot change
        // while it is mapped.
        GBytes* mapped = map_sealed_memfd(*bytes);
        if (mapped == nullptr) return nullptr;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(mapped, &size));
        // The text is copied out, so the mapping ends here and not with the parsed message.
        auto text = std::make_shared<const std::string>(data, size);
        g_bytes_unref(mapped);
        return text;
      },
      respond);
}

// Loads, parses and dispatches a call off the GTK thread, where its command is expected to run.
// `load` is called there once and may return nullptr for a text that cannot be read; each way out
// either answers through `respond` or hands it on.
void ShellApp::read_in_turn(const WebWindow& window, RunsOn runs_on, LoadText load,
                            const Responder& respond) {
  auto read = [this, runs_on, load = std::move(load), label = window.label,
               document = window.document, respond]() mutable {
    // Even the copy of a large text into a string is made here.
    std::shared_ptr<const std::string> text = load();
    // Lets go of what the loader held, the raw text or the descriptor, so that it is not kept
    // beside the parsed message.
    load = nullptr;
    if (text == nullptr) {
      respond(reject_with_text("Call could not be read"));
      return;
    }
    auto message = std::make_shared<IpcMessage>(read_ipc_message(std::move(text)));
    if (message->kind == IpcMessage::Kind::Malformed) {
      respond(reject_with_text(message->error));
      return;
    }
    // The full parse decides, not the leading name. A main-thread command sent as bytes was read
    // as TaskRuntime but is listed as MainThread, so the two differ and it moves on to the main
    // thread below.
    if (message->kind == IpcMessage::Kind::Invoke &&
        dispatcher_.runs_on(message->call.command) == runs_on) {
      message->call.window_label = label;
      dispatcher_.dispatch_in_turn(std::move(message->call), *this, respond);
      return;
    }
    // What the text turned out to be (by a repeated key) is handled on the
    // GTK thread, as if it had just arrived.
    run_on_main([this, message, label, document, respond] {
      // A reload keeps the label, so the document number is compared too: a call of document 3 is
      // refused once the window shows document 4.
      WebWindow* w = find_window(label);
      if (w == nullptr || w->document != document) {
        respond(reject_with_text(w == nullptr ? "Window closed" : "Page reloaded"));
        return;
      }
      if (message->kind != IpcMessage::Kind::Invoke) {
        respond(handle_page_message(*w, *message));
        return;
      }
      dispatch_call(message->call, label, respond);
    });
  };
  // Pool tasks may run side by side; the other calls join the store's queue, which keeps their
  // order.
  if (runs_on == RunsOn::TaskRuntime) {
    spawn(std::move(read));
  } else {
    run_in_store_order(std::move(read));
  }
}

void ShellApp::dispatch_call(Invocation& call, const std::string& label, const Responder& respond) {
  call.window_label = label;
  // False means that the dispatcher has no such command; the call is then answered here.
  if (!dispatcher_.dispatch(call, *this, respond)) {
    respond(reject_with_text(command_not_found_text(call.command)));
  }
}

Reply ShellApp::handle_page_message(WebWindow& window, const IpcMessage& message) {
  if (message.kind == IpcMessage::Kind::Ready) {
    // From here on deliver sends directly, and what it had held back goes out now.
    window.page_ready = true;
    flush_pending(window);
    return resolve_null();
  }
  if (message.kind == IpcMessage::Kind::Operation) {
    return handle_operation(window, message.op, message.args);
  }
  // Bytes that name further bytes are no call.
  if (message.kind == IpcMessage::Kind::CallBytes) return reject_with_text("Malformed IPC message");
  // The callers keep commands away from here, so what is left is a malformed message with the
  // parser's error text.
  return reject_with_text(message.error);
}

void ShellApp::answer(const std::string& label, OutgoingAnswer a) {
  WebWindow* window = find_window(label);
  if (window == nullptr) {
    // No page is left to take it; the reply is released.
    if (a.bytes) {
      webkit_script_message_reply_return_error_message(a.reply.get(), "\"Window closed\"");
    } else {
      send_reply(a.reply.get(), a.js.get(), a.value);
    }
    return;
  }
  // Small answers join the queue too, or they would overtake a large one still on its way.
  window->answers.push_back(std::move(a));
  send_answers(*window);
}

// Sends from the front until the queue is empty or a memfd is on its way to the page. In that case
// the callback of the transfer clears the flag and calls this again for the rest.
void ShellApp::send_answers(WebWindow& window) {
  while (!window.sending_bytes && !window.answers.empty()) {
    OutgoingAnswer a = std::move(window.answers.front());
    window.answers.pop_front();
    // The page that asked has been replaced, and the new one must not get its answer, so the call
    // is rejected and the queue goes on.
    if (a.document != window.document) {
      webkit_script_message_reply_return_error_message(a.reply.get(), "\"Page reloaded\"");
      continue;
    }
    if (!a.bytes) {
      send_reply(a.reply.get(), a.js.get(), a.value);
      continue;
    }
    // Counted across all windows, so two replies do not share a number.
    const std::uint64_t id = ++next_held_reply_;
    auto number = [id](OutgoingAnswer& sent) {
      // A double holds whole numbers exactly up to 2^53, so the count reaches the page unchanged.
      g_autoptr(JSCValue) value = jsc_value_new_number(sent.js.get(), static_cast<double>(id));
      webkit_script_message_reply_return_value(sent.reply.get(), value);
    };
    if (!reply_bytes_extension_) {
      // Held before the page learns the number, since it may fetch the reply as soon as it does.
      hold_for_scheme(window.label, id, *a.bytes);
      number(a);
      continue;
    }
    // Later answers wait until the page holds these bytes, so that they
    // settle after this one.
    window.sending_bytes = true;
    // Read now: the next line moves the answer away, and its descriptor stays open in `pending`
    // until the callback is done.
    const int fd = *a.bytes;
    auto pending = std::make_shared<OutgoingAnswer>(std::move(a));
    send_reply_bytes(window.view, id, fd,
                     [this, id, label = window.label, pending, number](bool held) {
                       WebWindow* w = find_window(label);
                       const bool same_page = w != nullptr && w->document == pending->document;
                       // When the extension did not take the bytes they are held for the scheme,
                       // but only for the page that asked; after a reload no one would fetch them.
                       // The number goes out in either case, so the promise settles.
                       if (!held && same_page) hold_for_scheme(label, id, *pending->bytes);
                       number(*pending);
                       if (w != nullptr) {
                         // Also after a reload, which leaves the flag set: without this the new
                         // document's answers would stay in the queue.
                         w->sending_bytes = false;
                         send_answers(*w);
                       }
                     });
    return;
  }
}

// The GBytes have a mapping of their own, so the answer may close its descriptor. If the mapping
// fails nothing is held, and a fetch of the number gets "No such reply".
void ShellApp::hold_for_scheme(const std::string& label, std::uint64_t id, int fd) {
  GBytes* bytes = map_sealed_memfd(fd);
  if (bytes == nullptr) return;
  held_replies_.emplace(id, HeldReply{label, std::shared_ptr<GBytes>(bytes, g_bytes_unref)});
}

Reply ShellApp::handle_operation(WebWindow& window, const std::string& op,
                                 const nlohmann::json& args) {
  // Checked before any argument is read, so the branches below need no check of their own.
  if (!is_operation_allowed(config_.permissions, window.label, op)) {
    return reject_with_text(vx::utf8::quoted_value(op) + " not allowed on window " + window.label);
  }
  // A missing argument and one of another type look the same to the branches: no value.
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
    return args[key].get<std::string>();
  };
  if (op == "event:listen" || op == "event:unlisten") {
    auto event = text_arg("event");
    if (!event || !is_valid_event_name(*event)) return reject_with_text("Invalid event name");
    if (op == "event:listen") {
      window.listened_events.insert(*event);
    } else {
      window.listened_events.erase(*event);
    }
    return resolve_null();
  }
  if (op == "event:emit" || op == "event:emit-to") {
    auto event = text_arg("event");
    if (!event || !is_valid_event_name(*event)) return reject_with_text("Invalid event name");
    // Without a payload the event carries JSON null. `args` is known to be an object here, because
    // the event's name was read from it.
    std::string payload = args.contains("payload") ? dump(args["payload"]) : "null";
    if (op == "event:emit-to") {
      auto target = text_arg("target");
      if (!target) return reject_with_text("Missing event target");
      // A targeted event goes to that window alone and not to the native listeners. A target that
      // is not open is no error for the page.
      emit_to(*target, *event, payload);
      return resolve_null();
    }
    // The sender gets its own event as well if it listens for it. The native listeners come after
    // the windows and are told which window emitted.
    emit_all(*event, payload);
    auto it = native_listeners_.find(*event);
    if (it != native_listeners_.end()) {
      for (auto& listener : it->second) listener(window.label, payload);
    }
    return resolve_null();
  }
  if (op == "window:set-title") {
    auto title = text_arg("title");
    if (!title) return reject_with_text("Missing title");
    gtk_window_set_title(window.window, title->c_str());
    return resolve_null();
  }
  if (op == "window:title") {
    const char* title = gtk_window_get_title(window.window);
    return resolve_with(dump(nlohmann::json(std::string(title ? title : ""))));
  }
  if (op == "window:scale-factor") {
    // GTK 3 scales by whole factors, so the number's text is already valid JSON.
    return resolve_with(std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(window.window))));
  }
  if (op == "opener:open-url") {
    auto url = text_arg("url");
    // The check comes before the launch, so a refused address does not reach the desktop's
    // handlers.
    if (!url || !is_openable_url(*url)) {
      return reject_with_text("Refusing to open URL " + vx::utf8::quoted_value(url.value_or("")) +
                              ": only http, https, mailto and tel links are opened");
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      return reject_with_text("Could not open " + vx::utf8::quoted_value(*url) + ": " + message);
    }
    return resolve_null();
  }
  return reject_with_text("Unsupported shell operation " + vx::utf8::quoted_value(op));
}

void ShellApp::on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<ShellApp*>(self)->serve_file(request);
}

// True means that the request is finished, with a reply or with an error, and serve_file must
// leave it alone; false means that the path is not one of a held reply.
bool ShellApp::serve_held_reply(WebKitURISchemeRequest* request, std::string_view path) {
  if (!path.starts_with(kHeldReplyPath)) return false;
  std::string_view number = path.substr(kHeldReplyPath.size());
  std::uint64_t id = 0;
  // Eighteen digits at most: the largest such number is below 10^18 and fits in 64 bits, so the
  // sum below cannot overflow. "42" gives 4, then 42; "4x" and an empty number are invalid.
  bool valid = !number.empty() && number.size() <= 18;
  for (char c : number) {
    valid = valid && c >= '0' && c <= '9';
    if (valid) id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  WebWindow* window = static_cast<WebWindow*>(g_object_get_data(
      G_OBJECT(webkit_uri_scheme_request_get_web_view(request)), "vexalune-window"));
  auto it = valid ? held_replies_.find(id) : held_replies_.end();
  // Only the window the reply was for may read it.
  if (it == held_replies_.end() || window == nullptr || it->second.label != window->label) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such reply");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return true;
  }
  // A reply can be fetched once: its entry goes now, and the bytes live on in this pointer and the
  // response's stream.
  std::shared_ptr<GBytes> json = std::move(it->second.json);
  held_replies_.erase(it);
  gsize size = 0;
  const auto* first = static_cast<const char*>(g_bytes_get_data(json.get(), &size));
  // A reply of bytes starts with a zero, which no JSON text does.
  const bool bytes = size > 0 && first[0] == '\0';
  g_autoptr(WebKitURISchemeResponse) response =
      response_with(json.get(), bytes ? "application/octet-stream" : "application/json", nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  return true;
}

// Called on a reload and when the window goes: a reply the page did not fetch would otherwise keep
// its memory mapped.
void ShellApp::drop_held_replies(std::string_view label) {
  std::erase_if(held_replies_, [&](const auto& entry) { return entry.second.label == label; });
}

void ShellApp::serve_file(WebKitURISchemeRequest* request) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // Held replies share the scheme with the files, so their path is tried first.
  if (serve_held_reply(request, raw_path ? raw_path : "")) return;
  std::string key = resolve_file(files_, raw_path ? raw_path : "");
  if (key.empty()) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No page in this build");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  StoredFile stored = files_.find(key)->second;
  std::string csp = csp_for_html(config_.csp, {});
  // The request moves on to the main thread, which alone may drop it.
  spawn([this, request = share_ref(request), key, stored, csp]() mutable {
    // Decompressed on the pool's thread. The result is shared because the task for the main thread
    // must be copyable; an empty optional stands for data that could not be unpacked.
    auto bytes =
        std::make_shared<std::optional<std::string>>(brotli_decompress(stored.data, stored.size));
    run_on_main([request = std::move(request), key, bytes, csp] {
      if (!*bytes) {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "Corrupt embedded file %s", key.c_str());
        webkit_uri_scheme_request_finish_error(request.get(), error);
        g_error_free(error);
        return;
      }
      // The type depends on the contents too, so it is found before the next statement moves them
      // away.
      std::string mime = media_type_for(key, **bytes);
      g_autoptr(WebKitURISchemeResponse) response =
          response_owning(std::move(**bytes), mime.c_str(), is_html_path(key) ? &csp : nullptr);
      webkit_uri_scheme_request_finish_with_response(request.get(), response);
    });
  });
}

gboolean ShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links leave through the opener, never as a new view.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The check is on the scheme alone: a navigation to another one, or one without an address, is
    // ignored and the page stays.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (!target.starts_with(std::string(kScheme) + "://")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // FALSE leaves the decision to WebKit's default, for navigations within the scheme and for the
  // remaining kinds of decision.
  return FALSE;
}

gboolean ShellApp::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self) {
  // FALSE tells WebKit that a message with another name was not handled here.
  if (g_strcmp0(webkit_user_message_get_name(message), kCallBytesMessage) != 0) return FALSE;
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), "vexalune-window"));
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  const char* uri = webkit_web_view_get_uri(view);
  // Only the shell's own pages send calls, each its own window's.
  if (window == nullptr || uri == nullptr || !std::string_view(uri).starts_with(page_uri("")) ||
      parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
    // The message is this handler's, so it counts as handled although it is dropped.
    return TRUE;
  }
  guint64 id = 0;
  g_variant_get(parameters, "(t)", &id);
  CallFd fd;
  if (fds != nullptr && g_unix_fd_list_get_length(fds) == 1) {
    // The list hands out a duplicate, which `fd` owns from here; the list closes its own.
    int got = g_unix_fd_list_get(fds, 0, nullptr);
    if (got >= 0) fd.reset(new int(got));
  }
  // Unusable bytes still arrive, empty: their call is refused, not kept waiting.
  if (fd && !is_sealed_memfd(*fd)) fd.reset();
  auto* app = static_cast<ShellApp*>(self);
  // May release the call that claimed this number and those queued behind it, which then run at
  // once.
  app->run_calls(app->calls_.arrive(window->label, id, std::move(fd)));
  return TRUE;
}

void ShellApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // Only the start of a load resets the window. The later stages come while the new page may
  // already have reported ready or begun to listen.
  if (event != WEBKIT_LOAD_STARTED) return;
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), "vexalune-window"));
  if (window == nullptr) return;
  // A new document: its bridge starts with no listeners and reports again.
  static_cast<ShellApp*>(self)->drop_held_replies(window->label);
  // Raised before the waiting calls are dropped, so that the rejections this sets off already
  // count as the old document's.
  ++window->document;
  static_cast<ShellApp*>(self)->run_calls(static_cast<ShellApp*>(self)->calls_.drop(window->label));
  window->page_ready = false;
  window->pending_scripts.clear();
  window->listened_events.clear();
}

// The page asked to close itself. A hook that returns true keeps the window open; without one, the
// window is destroyed at once.
void ShellApp::on_view_close(WebKitWebView* view, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), "vexalune-window"));
  if (window == nullptr) return;
  if (app->on_view_close_requested && app->on_view_close_requested(window->label)) return;
  gtk_widget_destroy(GTK_WIDGET(window->window));
}

// TRUE stops the close; on FALSE GTK destroys the window, which leads to on_window_destroy.
gboolean ShellApp::on_delete_event(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  WebWindow* window = app->find_window(GTK_WINDOW(widget));
  if (window != nullptr && app->on_close_requested && app->on_close_requested(window->label)) {
    return TRUE;
  }
  return FALSE;
}

void ShellApp::on_window_destroy(GtkWidget* widget, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  WebWindow* window = app->find_window(GTK_WINDOW(widget));
  if (window == nullptr) return;
  // A copy: the label in the record is freed by the erase below, and the steps after it still need
  // the name.
  std::string label = window->label;
  // The view and the manager may outlast the record and still send signals; with the key cleared,
  // their handlers find no window.
  g_object_set_data(G_OBJECT(window->view), "vexalune-window", nullptr);
  g_object_set_data(G_OBJECT(window->content_manager.get()), "vexalune-window", nullptr);
  // The record goes before the waiting calls are dropped: they then find no window and answer
  // "Window closed", not "Page reloaded".
  app->windows_.erase(label);
  app->drop_held_replies(label);
  app->run_calls(app->calls_.drop(label));
  // The hooks get only the label, and find_window no longer knows it.
  for (auto& hook : app->on_window_destroyed) hook(label);
  // The last window to go ends the main loop.
  if (app->windows_.empty()) gtk_main_quit();
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vexalune");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", as_callback(on_automation_create_view), self);
}

// Gives the session its views: the main window's for the first request, then a new library window
// for each further one. The first request also gets a library window when no main window is open
// after the start.
WebKitWebView* ShellApp::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* app = static_cast<ShellApp*>(self);
  if (!app->main_view_handed_out_) {
    // The session may ask before the event loop's first turn made the window.
    app->main_view_handed_out_ = true;
    // Does nothing if the application has already started, so the start hook runs once whichever
    // side comes first.
    app->ensure_started();
    if (WebWindow* main = app->find_window(app->config_.main_window.label)) return main->view;
  }
  // Without the hook, or when it makes no window, the session gets no view.
  WebWindow* created = app->create_library_window ? app->create_library_window() : nullptr;
  return created ? created->view : nullptr;
}

}  // namespace vexalune::shell
