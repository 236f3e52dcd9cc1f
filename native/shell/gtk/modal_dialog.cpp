/*
 * Builds a GTK message dialog that blocks one window only, and has the keys WebKit hands back
 * meanwhile go on to that window's view.
 */
#include "modal_dialog.h"

#include "key_barrier.h"

namespace vexalune::shell {

GtkWidget* new_modal_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                            const std::string& primary, const std::string& secondary) {
  // A group of its own keeps the other windows usable while it is shown.
  if (parent != nullptr && !gtk_window_has_group(parent)) {
    // The window takes a reference of its own to the group, so this one may end with the block.
    g_autoptr(GtkWindowGroup) group = gtk_window_group_new();
    gtk_window_group_add_window(group, parent);
  }
  // Both texts go in through "%s", so a percent sign in them is shown as it stands.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      buttons, "%s", primary.c_str());
  if (!secondary.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), "Vexalune");
  pass_returned_keys(dialog);
  return dialog;
}

}  // namespace vexalune::shell
