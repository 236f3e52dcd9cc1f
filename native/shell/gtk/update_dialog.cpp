/*
 * Registers a presenter with the updater that answers an update check with an informational
 * message instead of a download. The dialog is shown without a nested loop and frees itself when
 * answered.
 */
#include "update_dialog.h"

#include <gtk/gtk.h>

#include "vxupd.h"

namespace vexalune::shell {

namespace {

void present_update_dialog() {
  GtkWindow* parent = nullptr;
  // The list is ours, the windows in it are not.
  g_autoptr(GList) windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (gtk_window_is_active(GTK_WINDOW(w->data))) parent = GTK_WINDOW(w->data);
  }
  // With no active toplevel the parent stays null and the dialog stands alone; otherwise it is
  // destroyed along with its parent.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE,
      "Software updates come from your system's package manager");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "This build of Vexalune does not download or install updates itself. Use your "
      "system's software updater or package manager to get a newer version.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Check for Updates");
  // Any response destroys the dialog, closing it from the title bar included, so nothing here
  // keeps a pointer to it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

void install_update_dialog() {
  vxupd_set_presenter(present_update_dialog);
}

}  // namespace vexalune::shell
