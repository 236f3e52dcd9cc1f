#pragma once
// The GTK shell: one WebKit web context serving the embedded interface on
// the "vexalune" scheme, one window with its own web view per label, the IPC
// channel of every view and event delivery to the pages.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_config.h"
#include "app_handle.h"
#include "call_claims.h"
#include "dispatcher.h"
#include "embedded_files.h"
#include "gobject_ptr.h"
#include "ipc_json.h"
#include "vx/serial_queue.h"

namespace vexalune::shell {

struct WindowSpec {
  std::string label;
  // Page on the shell's scheme, e.g. "index.html" or "index.html?noteWindow=x".
  std::string page;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool title_text_hidden = true;
};

// One answer to a page's call, kept until it is sent: a large success value
// travels as the sealed memfd `bytes` (its text then empty).
struct OutgoingAnswer {
  struct Unref {
    void operator()(WebKitScriptMessageReply* reply) const {
      webkit_script_message_reply_unref(reply);
    }
  };
  struct Close {
    void operator()(int* fd) const;
  };
  std::unique_ptr<WebKitScriptMessageReply, Unref> reply;
  std::shared_ptr<JSCContext> js;
  Reply value;
  std::unique_ptr<int, Close> bytes;
  // The document that made the call: a new one gets no answers of the old.
  std::uint64_t document = 0;
};

struct WebWindow {
  std::string label;
  GtkWindow* window = nullptr;
  // The window's vertical box: a menu bar can go above the web view.
  GtkBox* content = nullptr;
  WebKitWebView* view = nullptr;
  GObjectPtr<WebKitUserContentManager> content_manager;
  // Events reach the page only once its bridge reported the document ready.
  bool page_ready = false;
  std::vector<std::string> pending_scripts;
  std::set<std::string, std::less<>> listened_events;
  // Counts the documents loaded in the view.
  std::uint64_t document = 0;
  // Answers wait here in order while a large one's bytes travel to the page.
  std::deque<OutgoingAnswer> answers;
  bool sending_bytes = false;
};

class ShellApp : public AppHandle {
 public:
  ShellApp(AppConfig config, const EmbeddedFileTable& files, Dispatcher dispatcher,
           bool automation);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // AppHandle
  StateRegistry& states() override { return states_; }
  bool emit_all(std::string_view event, const std::string& payload_json) override;
  bool emit_to(std::string_view label, std::string_view event,
               const std::string& payload_json) override;
  void run_on_main(std::function<void()> task) override;
  void spawn(std::function<void()> task) override;
  void run_in_store_order(std::function<void()> task) override;
  // Runs the store commands still queued and ends the store worker: before
  // the process ends, so that no accepted save is lost.
  void finish_store_work() { store_queue_.stop(); }

  const AppConfig& config() const { return config_; }
  bool automation() const { return automation_; }

  // Creates a window with its view and loads its page. Nullptr when the
  // label is taken.
  WebWindow* create_window(const WindowSpec& window_spec);
  // The configured main window "main", created on first use.
  WebWindow* main_window();
  WebWindow* find_window(std::string_view label);
  WebWindow* find_window(GtkWindow* window);
  std::vector<std::string> window_labels() const;
  void destroy_window(std::string_view label);

  // Shell-side listeners of page events (e.g. the interface's menu state).
  using NativeListener =
      std::function<void(const std::string& source_label, const std::string& payload_json)>;
  void listen_native(std::string event, NativeListener listener);

  // Asked when a window's close is requested: return true to hold the close
  // back (the window stays). Without a hook every close goes ahead.
  std::function<bool(const std::string& label)> on_close_requested;
  // Asked when a view itself asks to be closed, with the same answer.
  // Without a hook the window is destroyed at once.
  std::function<bool(const std::string& label)> on_view_close_requested;
  std::vector<std::function<void(WebWindow&)>> on_window_created;
  std::vector<std::function<void(const std::string& label)>> on_window_destroyed;

  // The start of the running application: the main window, then setup. Run
  // once, on the event loop's first turn or earlier when an automation
  // session asks for its window first.
  std::function<void()> on_start;
  void ensure_started();

  // Creates a further library window for WebDriver's "new window".
  std::function<WebWindow*()> create_library_window;

  // The page address of a page on the shell's scheme.
  static std::string page_uri(std::string_view page);

 private:
  static void on_script_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self);
  static void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer self);
  static void on_window_destroy(GtkWidget* widget, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  // `text` is the message as the page's value gave it (freed with g_free).
  void handle_message(WebWindow& window, std::shared_ptr<char> text,
                      WebKitScriptMessageReply* reply, JSCContext* js);
  // Parses a call's text in the turn of its command, `runs_on` (on the store
  // worker or a task runtime thread), and hands it on from there.
  // `load` gives the text there (nullptr when it cannot be read).
  using LoadText = std::function<std::shared_ptr<const std::string>()>;
  void read_in_turn(const WebWindow& window, RunsOn runs_on, LoadText load,
                    const Responder& respond);
  // The one answer to a call of `command`, which keeps `reply` until then.
  Responder responder_for(const WebWindow& window, WebKitScriptMessageReply* reply, JSCContext* js,
                          const std::string& command);
  // A call whose text the page's extension sent as the bytes `id`: read in
  // its command's turn once they are there.
  void claim_call_bytes(WebWindow& window, std::uint64_t id, WebKitScriptMessageReply* reply,
                        JSCContext* js);
  using CallFd = std::unique_ptr<int, OutgoingAnswer::Close>;
  void read_call_bytes(WebWindow& window, CallFd fd,
                       std::shared_ptr<WebKitScriptMessageReply> reply,
                       std::shared_ptr<JSCContext> js);
  using IncomingCall = std::function<void(ClaimOutcome, std::optional<CallFd>)>;
  void run_calls(std::vector<CallClaims<CallFd, IncomingCall>::Ready> ready);
  // The reply to a message that calls no command: ready, an operation, or a
  // malformed message.
  Reply handle_page_message(WebWindow& window, const IpcMessage& message);
  // Dispatches a call of window `label`; an unknown command is refused.
  void dispatch_call(Invocation& call, const std::string& label, const Responder& respond);
  // Sends one reply in its window's order; a large success value goes to
  // the page as a number, its bytes to the page's web process extension or
  // held for the page to fetch on the scheme, so it never becomes one
  // JavaScript string here.
  void answer(const std::string& label, OutgoingAnswer a);
  void send_answers(WebWindow& window);
  void hold_for_scheme(const std::string& label, std::uint64_t id, int fd);
  bool serve_held_reply(WebKitURISchemeRequest* request, std::string_view path);
  void drop_held_replies(std::string_view label);
  Reply handle_operation(WebWindow& window, const std::string& op, const nlohmann::json& args);
  void deliver(WebWindow& window, std::string_view event, const std::string& payload_json);
  void flush_pending(WebWindow& window);
  void serve_file(WebKitURISchemeRequest* request);

  AppConfig config_;
  const EmbeddedFileTable& files_;
  Dispatcher dispatcher_;
  bool automation_;
  StateRegistry states_;
  WebKitWebContext* context_ = nullptr;
  GThreadPool* pool_ = nullptr;
  // Large replies waiting for their page's fetch, by number: each is
  // served once, and dropped with its window's document.
  struct HeldReply {
    std::string label;
    std::shared_ptr<GBytes> json;
  };
  std::map<std::uint64_t, HeldReply> held_replies_;
  std::uint64_t next_held_reply_ = 0;
  // Each window's calls in order, those sent as bytes waiting for them.
  CallClaims<CallFd, IncomingCall> calls_;
  // Whether the web processes load the extension that takes a reply's bytes.
  bool reply_bytes_extension_ = false;
  vx::SerialQueue store_queue_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::map<std::string, std::vector<NativeListener>, std::less<>> native_listeners_;
  bool main_view_handed_out_ = false;
  bool started_ = false;
};

}  // namespace vexalune::shell
