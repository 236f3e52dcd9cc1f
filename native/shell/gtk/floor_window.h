#pragma once
// The application's top-level window. A window can be allocated less than
// its minimum size for a moment (an X client or a window manager resizing it
// below its size hints, before GTK sets it back); its title bar, menu bar and
// boxes then get less than their own minimum, which GTK reports as critical.
// This window lays its contents out at no less than their minimum and clips
// them.

#include <gtk/gtk.h>

namespace vexalune::shell {

// A new top-level window, as gtk_window_new(GTK_WINDOW_TOPLEVEL) makes one.
GtkWindow* floor_window_new();

}  // namespace vexalune::shell
