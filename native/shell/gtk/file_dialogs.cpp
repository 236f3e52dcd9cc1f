/*
 * Shows a file chooser on the main thread and carries the choice back to a waiting worker.
 * run_file_dialog first offers the request to the automation queue, if there is one; without an
 * answer it creates a promise, posts the dialog to the main thread and blocks on the future. The
 * response handler reads the selection, fulfils the promise and releases both the promise and the
 * dialog. The automation queue can be used from several threads, so its methods take a lock.
 */
#include "file_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "shell_app.h"
#include "vx/ascii.h"

namespace vexalune::shell {

namespace {

// A glob that matches the extension in any case: "png" gives "*.[pP][nN][gG]".
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = vx::ascii::to_lower(c);
    const char upper = vx::ascii::to_upper(c);
    // Digits and other characters without case stay bare: "mp3" gives "*.[mM][pP]3".
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

DialogSelection selection_of(GtkFileChooser* chooser) {
  g_autoptr(GFile) file = gtk_file_chooser_get_file(chooser);
  if (file == nullptr) return {};
  // A local path is preferred; the URI is used only when the file has none.
  if (g_autofree char* path = g_file_get_path(file)) return {DialogSelection::Kind::Path, path};
  g_autofree char* uri = g_file_get_uri(file);
  return {DialogSelection::Kind::Url, uri != nullptr ? uri : ""};
}

// Allocated by run_file_dialog and handed to on_response as signal data, which deletes it after
// the answer.
struct PendingDialog {
  std::promise<DialogSelection> choice;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // The reference show_dialog made is released with this answer.
  g_autoptr(GtkFileChooserNative) owned = GTK_FILE_CHOOSER_NATIVE(dialog);
  // Any response but accept leaves this default, meaning no choice. The promise is still
  // fulfilled, or the worker would wait forever.
  DialogSelection selection;
  if (response == GTK_RESPONSE_ACCEPT) selection = selection_of(GTK_FILE_CHOOSER(dialog));
  pending->choice.set_value(std::move(selection));
}

// Runs on the main thread while the worker waits in run_file_dialog, which keeps the referenced
// request alive.
void show_dialog(AppHandle& app, const FileDialogRequest& request, PendingDialog* pending) {
  const bool save = request.kind == FileDialogRequest::Kind::Save;
  // The asking window may have closed meanwhile: then the dialog stands alone.
  GtkWindow* parent = nullptr;
  if (auto* shell = dynamic_cast<ShellApp*>(&app)) {
    if (WebWindow* window = shell->find_window(request.parent_label)) parent = window->window;
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  if (!request.filter_name.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    for (const std::string& extension : request.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    }
    // The chooser takes over the filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (save) {
    // The dialog asks before an existing file is replaced.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

nlohmann::ordered_json to_json(const FileDialogRequest& request) {
  nlohmann::ordered_json json;
  json["kind"] = request.kind == FileDialogRequest::Kind::Save ? "save" : "open";
  json["filter"] = request.filter_name.empty() ? nlohmann::ordered_json(nullptr)
                                               : nlohmann::ordered_json(request.filter_name);
  json["extensions"] = request.extensions;
  json["suggestedName"] = request.suggested_name;
  json["title"] = request.title;
  json["parent"] = request.parent_label;
  return json;
}

void DialogTestSeam::queue(std::vector<DialogSelection> answers) {
  std::lock_guard lock(mutex_);
  for (DialogSelection& answer : answers) answers_.push_back(std::move(answer));
}

bool DialogTestSeam::answer(const FileDialogRequest& request, DialogSelection& selection) {
  std::lock_guard lock(mutex_);
  // With an empty queue nothing is recorded and the caller goes on to a real dialog.
  if (answers_.empty()) return false;
  selection = std::move(answers_.front());
  answers_.pop_front();
  requests_.push_back(request);
  return true;
}

nlohmann::ordered_json DialogTestSeam::requests() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const FileDialogRequest& request : requests_) list.push_back(to_json(request));
  return list;
}

DialogSelection run_file_dialog(AppHandle& app, const FileDialogRequest& request) {
  if (DialogTestSeam* seam = app.states().try_get<DialogTestSeam>()) {
    DialogSelection selection;
    if (seam->answer(request, selection)) return selection;
  }
  auto* pending = new PendingDialog;
  // The future is taken before the dialog is posted, because on_response may delete pending at any
  // time after that.
  std::future<DialogSelection> choice = pending->choice.get_future();
  app.run_on_main([&app, request, pending] { show_dialog(app, request, pending); });
  // On the main thread this wait would stop the very loop that has to deliver the response.
  return choice.get();
}

}  // namespace vexalune::shell
