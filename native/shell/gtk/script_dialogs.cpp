/*
 * Answers WebKit's script-dialog signal with a GTK dialog and holds on to the script dialog until
 * a response comes, so the page waits while the main loop runs on. A map entry under the window's
 * label ties the two together until the user responds or the window goes; whichever comes first
 * removes the entry, then closes and releases the script dialog. The automation commands read the
 * same map and answer through the widget's own response signal, the path a click takes.
 */
#include "script_dialogs.h"

#include <map>

#include "modal_dialog.h"

namespace vexalune::shell {

namespace {

// The cast hides the handler's type from the compiler, so its parameters must match the signal's.
template <class F>
GCallback as_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

// One page dialog on screen; the page waits for its answer.
struct OpenDialog {
  std::string label;
  // One owned reference: it keeps the page waiting after the signal handler has returned.
  WebKitScriptDialog* script = nullptr;
  // Not owned: on_response destroys it, or GTK does along with the parent window.
  GtkWidget* widget = nullptr;
  GtkEntry* entry = nullptr;  // prompts only
};

// By window label: a page shows one dialog at a time.
std::map<std::string, OpenDialog>& open_dialogs() {
  static std::map<std::string, OpenDialog> all;
  return all;
}

const char* kind_name(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return "prompt";
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return "beforeunload";
  }
  return "alert";
}

void on_response(GtkDialog* widget, gint response, gpointer data) {
  // Copied, because the original belongs to the signal's connection, which goes with the widget
  // destroyed at the end.
  const std::string label = *static_cast<std::string*>(data);
  auto it = open_dialogs().find(label);
  if (it == open_dialogs().end() || it->second.widget != GTK_WIDGET(widget)) return;
  OpenDialog open = it->second;
  // The entry goes before the page is answered: closing the script dialog lets the page run on,
  // and its next dialog needs the label free.
  open_dialogs().erase(it);
  // Escape and the title bar's close button give other responses than OK, so they count as Cancel.
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open.script)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open.script, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Left unset, the page's prompt answers null, as for Cancel.
      if (accepted)
        webkit_script_dialog_prompt_set_text(open.script, gtk_entry_get_text(open.entry));
      break;
  }
  webkit_script_dialog_close(open.script);
  webkit_script_dialog_unref(open.script);
  // Last, since the prompt's text was read from the entry inside it.
  gtk_widget_destroy(GTK_WIDGET(widget));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer) {
  auto* window = static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), "vexalune-window"));
  // FALSE leaves the dialog to WebKit: for a view without a window record, or a second dialog
  // while the first is open.
  if (window == nullptr || open_dialogs().contains(window->label)) return FALSE;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* widget = new_modal_dialog(window->window, GTK_MESSAGE_OTHER,
                                       question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                       webkit_script_dialog_get_message(script));
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  OpenDialog open{window->label, webkit_script_dialog_ref(script), widget};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script));
    // Enter in the field then gives the default response, OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
    gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
    // The dialog is shown below without its children, so the added entry needs this call of its
    // own.
    gtk_widget_show(entry);
    open.entry = GTK_ENTRY(entry);
  }
  // Entered before the dialog is shown, so that a response finds it.
  open_dialogs()[window->label] = open;
  // The handler gets a copy of the label, not the window, which may go first; the copy is freed
  // with the connection.
  g_signal_connect_data(
      widget, "response", as_callback(on_response), new std::string(window->label),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
  gtk_widget_show(widget);
  return TRUE;
}

// A window that goes while its page waits leaves the page's dialog unanswered.
void forget(const std::string& label) {
  auto it = open_dialogs().find(label);
  if (it == open_dialogs().end()) return;
  // The widget is left alone: it was made to go with its parent.
  webkit_script_dialog_close(it->second.script);
  webkit_script_dialog_unref(it->second.script);
  open_dialogs().erase(it);
}

std::string dump(const nlohmann::ordered_json& value) {
  // Invalid UTF-8 becomes replacement characters; the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void install_script_dialogs(ShellApp& app) {
  app.on_window_created.push_back([](WebWindow& window) {
    g_signal_connect(window.view, "script-dialog", as_callback(on_script_dialog), nullptr);
  });
  app.on_window_destroyed.push_back([](const std::string& label) { forget(label); });
}

void register_script_dialog_automation_commands(Dispatcher& dispatcher) {
  // [{"label", "kind", "title", "message", "text", "modal", "parent"}] as
  // the dialogs on screen show them.
  dispatcher.add({"automation_script_dialogs", RunsOn::MainThread, [](CommandContext& ctx) {
                    auto& app = dynamic_cast<ShellApp&>(ctx.app());
                    nlohmann::ordered_json list = nlohmann::ordered_json::array();
                    for (const auto& [label, open] : open_dialogs()) {
                      GtkWindow* widget = GTK_WINDOW(open.widget);
                      g_autofree gchar* message = nullptr;
                      g_object_get(open.widget, "text", &message, nullptr);
                      // Read from the widget and not from the map's label, so a test sees which
                      // window the dialog really belongs to.
                      WebWindow* parent = app.find_window(gtk_window_get_transient_for(widget));
                      list.push_back({
                          {"label", label},
                          {"kind", kind_name(webkit_script_dialog_get_dialog_type(open.script))},
                          {"title", gtk_window_get_title(widget)},
                          {"message", message != nullptr ? message : ""},
                          {"text", open.entry ? gtk_entry_get_text(open.entry) : ""},
                          {"modal", gtk_window_get_modal(widget) != FALSE},
                          {"visible", gtk_widget_get_visible(open.widget) != FALSE},
                          {"parent", parent != nullptr ? parent->label : ""},
                      });
                    }
                    return resolve_with(dump(list));
                  }});
  // {"label", "accept", "text"}: types the text into a prompt's field, then
  // presses OK (accept) or Cancel.
  dispatcher.add(
      {"automation_answer_script_dialog", RunsOn::MainThread, [](CommandContext& ctx) {
         const nlohmann::json& p = ctx.payload_value();
         auto it = open_dialogs().find(p.value("label", ""));
         if (it == open_dialogs().end()) return reject_with_text("no such dialog");
         GtkWidget* widget = it->second.widget;
         // An alert or confirm has no entry; a text sent for one is ignored.
         if (it->second.entry != nullptr && p.contains("text") && p["text"].is_string()) {
           gtk_entry_set_text(it->second.entry, p["text"].get<std::string>().c_str());
         }
         // Runs on_response before it returns: the map entry and the widget are gone afterwards,
         // so neither `it` nor `widget` may be used again.
         gtk_dialog_response(GTK_DIALOG(widget),
                             p.value("accept", false) ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
         return resolve_null();
       }});
}

}  // namespace vexalune::shell
