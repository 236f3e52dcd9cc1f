// Writes the square application icon at one of the smaller sizes a desktop
// asks for: scale_icon IN.png SIZE OUT.png.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s IN.png SIZE OUT.png\n", argv[0]);
    return 2;
  }
  char* end = NULL;
  long size = strtol(argv[2], &end, 10);
  // strtol leaves end at the first character it did not take, so "48px" is refused; an empty
  // argument needs its own test. The upper limit also keeps the later casts to int exact.
  if (*argv[2] == '\0' || *end != '\0' || size < 1 || size > 4096) {
    fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[2]);
    return 2;
  }
  GError* error = NULL;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (source == NULL) {
    fprintf(stderr, "%s: %s\n", argv[0], error->message);
    return 1;
  }
  int width = gdk_pixbuf_get_width(source);
  // Icons are never enlarged: a 256 px source serves sizes 48 and 256 but not 512.
  if (width != gdk_pixbuf_get_height(source) || width < size) {
    fprintf(stderr, "%s: %s is %dx%d, not a square of at least %ld px\n", argv[0], argv[1], width,
            gdk_pixbuf_get_height(source), size);
    return 1;
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, (int)size, (int)size, GDK_INTERP_HYPER);
  // If scaling returns NULL, the save is skipped and error stays NULL, which selects the out of
  // memory message below.
  gboolean saved = scaled != NULL && gdk_pixbuf_save(scaled, argv[3], "png", &error, NULL);
  if (!saved) {
    fprintf(stderr, "%s: %s\n", argv[0], error != NULL ? error->message : "out of memory");
    return 1;
  }
  g_object_unref(scaled);
  g_object_unref(source);
  return 0;
}
