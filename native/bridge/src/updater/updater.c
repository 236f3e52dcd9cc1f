// The updater bridge. Software updates of this build come from the system's
// package manager: the manager is made once on the main loop, and a check the
// user asks for runs the presenter the shell registered, which tells them so.
// Nothing is downloaded or run.

#include <glib.h>

#include "updater_internal.h"
#include "vxupd.h"

typedef struct {
  int checks;
} UpdateManager;

static UpdateManager* shared_manager = NULL;
static int managers_made = 0;

static VxupdPresenter presenter = NULL;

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
  if (presenter != NULL) presenter();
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
