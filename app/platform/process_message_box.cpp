#include "process_message_box.h"

#include <gtk/gtk.h>

bool showErrorMessageBox(const std::string& caption, const std::string& text) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  const bool usable = !text.empty() && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                             usable ? text.c_str() : "启动失败");
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Let the window system take the box off the screen before the process goes on.
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}
