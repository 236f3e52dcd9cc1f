#pragma once
// The shell's own message dialogs: titled "Vexalune", modal to one window
// and to no other.

#include <gtk/gtk.h>

#include <string>

namespace vexalune::shell {

// A message dialog for `parent`, not yet shown; it goes with its window.
// An empty `secondary` shows only the primary text.
GtkWidget* new_modal_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                            const std::string& primary, const std::string& secondary = "");

}  // namespace vexalune::shell
