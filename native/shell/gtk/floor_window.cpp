/*
 * Defines a top-level GTK window that lays itself out at no less than its preferred minimum size,
 * even when it is allocated less.
 */
#include "floor_window.h"

#include <algorithm>

namespace {

struct FloorWindow {
  GtkWindow parent;
};

struct FloorWindowClass {
  GtkWindowClass parent_class;
};

G_DEFINE_TYPE(FloorWindow, floor_window, GTK_TYPE_WINDOW)

void floor_window_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  // The minimum height depends on the width, so the width is raised first. With a minimum of 400
  // by 300, an allocation of 350 by 500 becomes 400 by 500.
  int min_width = 0;
  gtk_widget_get_preferred_width(widget, &min_width, nullptr);
  GtkAllocation floor = *allocation;
  floor.width = std::max(floor.width, min_width);
  int min_height = 0;
  gtk_widget_get_preferred_height_for_width(widget, floor.width, &min_height, nullptr);
  floor.height = std::max(floor.height, min_height);
  GTK_WIDGET_CLASS(floor_window_parent_class)->size_allocate(widget, &floor);
}

void floor_window_class_init(FloorWindowClass* klass) {
  GTK_WIDGET_CLASS(klass)->size_allocate = floor_window_size_allocate;
}

void floor_window_init(FloorWindow*) {}

}  // namespace

namespace vexalune::shell {

GtkWindow* floor_window_new() {
  return GTK_WINDOW(g_object_new(floor_window_get_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

}  // namespace vexalune::shell
