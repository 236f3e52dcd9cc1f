// The updater bridge. Software updates of this build come from the system's
// package manager: the manager is made once on the main loop, and a check the
// user asks for tells them so in a non-modal dialog. Nothing is downloaded or
// run.

#include <gtk/gtk.h>

#include "updater_internal.h"
#include "vxupd.h"

typedef struct {
  int checks;
} UpdateManager;

static UpdateManager* shared_manager = NULL;
static int managers_made = 0;

static void present_dialog(void) {
  GtkWindow* parent = NULL;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != NULL; w = w->next) {
    if (gtk_window_is_active(GTK_WINDOW(w->data))) parent = GTK_WINDOW(w->data);
  }
  g_list_free(windows);
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE,
      "Software updates come from your system's package manager");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "This build of Vexalune does not download or install updates itself. Use your "
      "system's software updater or package manager to get a newer version.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Check for Updates");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), NULL);
  gtk_widget_show(dialog);
}

static VxupdPresenter presenter = present_dialog;

// Runs on the main loop only.
static UpdateManager* manager(void) {
  if (shared_manager == NULL) {
    shared_manager = g_new0(UpdateManager, 1);
    ++managers_made;
  }
  return shared_manager;
}

static gboolean start_block(gpointer data) {
  (void)data;
  manager();
  return G_SOURCE_REMOVE;
}

static gboolean check_block(gpointer data) {
  (void)data;
  UpdateManager* m = manager();
  ++m->checks;
  presenter();
  return G_SOURCE_REMOVE;
}

// Blocks reach the main loop in the order they were posted, also when the
// caller runs on the main thread itself.
static void post(GSourceFunc block) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, block, NULL, NULL);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void vxupd_start(void) {
  post(start_block);
}

void vxupd_check(void) {
  post(check_block);
}

int vxupd_managers_made(void) {
  return managers_made;
}

int vxupd_checks_started(void) {
  return shared_manager == NULL ? 0 : shared_manager->checks;
}

void vxupd_set_presenter(VxupdPresenter p) {
  presenter = p;
}
