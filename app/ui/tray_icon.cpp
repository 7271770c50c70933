#include "ui/tray_icon.h"

#include <libayatana-appindicator/app-indicator.h>

namespace {
void onMenuItem(GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }
}  // namespace

TrayIcon::TrayIcon(std::function<void()> onRestore) : onRestore_(std::move(onRestore)) {}

TrayIcon::~TrayIcon() {
  if (indicator_ != nullptr) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

bool TrayIcon::show() {
  if (indicator_ == nullptr) {
    indicator_ = app_indicator_new("tallyrig", kTallyRigIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (indicator_ == nullptr) return false;
    app_indicator_set_title(indicator_, kTrayTooltip);
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    GtkWidget* item = gtk_menu_item_new_with_label(kTrayMenuItemText);
    g_signal_connect(item, "activate", G_CALLBACK(onMenuItem), &onRestore_);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show_all(menu_);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_secondary_activate_target(indicator_, item);
  }
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return app_indicator_get_status(indicator_) == APP_INDICATOR_STATUS_ACTIVE;
}

void TrayIcon::hide() {
  if (indicator_ != nullptr) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
}

bool TrayIcon::visible() const {
  return indicator_ != nullptr && app_indicator_get_status(indicator_) == APP_INDICATOR_STATUS_ACTIVE;
}
