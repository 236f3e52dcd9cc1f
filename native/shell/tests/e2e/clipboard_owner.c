/* Owns the X clipboard with several targets at once, as a browser's "Copy
 * Image" does (an image beside its HTML), for the paste journeys under Xvfb.
 * Usage: clipboard_owner TARGET=PATH... ; prints "ready" once it owns the
 * clipboard and runs until it is killed or loses it. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static GtkTargetEntry* entries;
static GBytes** contents;

static void on_get(GtkClipboard* clipboard, GtkSelectionData* data, guint info, gpointer user) {
  (void)clipboard, (void)user;
  gsize size = 0;
  const guchar* bytes = g_bytes_get_data(contents[info], &size);
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, bytes, (gint)size);
}

static void on_clear(GtkClipboard* clipboard, gpointer user) {
  (void)clipboard, (void)user;
  gtk_main_quit();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  const int count = argc - 1;
  entries = g_new0(GtkTargetEntry, count);
  contents = g_new0(GBytes*, count);
  for (int i = 0; i < count; ++i) {
    char* split = strchr(argv[i + 1], '=');
    if (split == NULL) return 2;
    *split = '\0';
    gchar* text = NULL;
    gsize size = 0;
    if (!g_file_get_contents(split + 1, &text, &size, NULL)) return 1;
    contents[i] = g_bytes_new_take(text, size);
    entries[i] = (GtkTargetEntry){argv[i + 1], 0, (guint)i};
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, entries, (guint)count, on_get, on_clear, NULL)) {
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  gtk_main();
  return 0;
}
