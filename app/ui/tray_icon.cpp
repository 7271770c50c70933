/*
 * Shows a tray icon through the app-indicator library and checks afterwards that a panel took it.
 * show creates the indicator on first use and starts a one-shot timer; the timer asks the
 * status-notifier watcher for its item list over D-Bus, and if the answer lacks this process the
 * indicator is dropped and built again, followed by a new check. Timer and answer callbacks carry
 * a raw pointer to the object, so the destructor removes the one and cancels the other.
 */
#include "ui/tray_icon.h"

#include <cstring>

#include <libayatana-appindicator/app-indicator.h>

namespace {

constexpr guint kRegistrationCheckMs = 1500;
constexpr int kMaxRecreations = 3;
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// data is the address of onRestore_, so the menu must not outlive the TrayIcon; the destructor
// destroys it.
void onMenuItem(GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

// Watchers list an item as its connection's unique name followed by its object path
// (some with a space between): ":1.5" must not match ":1.50/...".
bool listsItemOf(GVariant* items, const char* uniqueName) {
  const size_t length = strlen(uniqueName);
  GVariantIter iter;
  const gchar* item = nullptr;
  g_variant_iter_init(&iter, items);
  // The "&s" format borrows each string from items without a copy, so there is nothing to free.
  while (g_variant_iter_next(&iter, "&s", &item)) {
    if (strncmp(item, uniqueName, length) != 0) continue;
    const char next = item[length];
    if (next == '\0' || next == '/' || next == ' ') return true;
  }
  return false;
}

// Whether the panel's (the status-notifier watcher's) list of items holds one of this
// process.
bool panelListsThisProcess(GDBusConnection* bus, GVariant* reply) {
  GVariant* items = nullptr;
  g_variant_get(reply, "(v)", &items);
  // The property arrives inside a variant that could hold another type, so its type is tested
  // before it is walked as an array of strings.
  const bool listed = g_variant_is_of_type(items, G_VARIANT_TYPE("as")) &&
                      listsItemOf(items, g_dbus_connection_get_unique_name(bus));
  g_variant_unref(items);
  return listed;
}

}  // namespace

TrayIcon::TrayIcon(std::function<void()> onRestore)
    : onRestore_(std::move(onRestore)), panelQuery_(g_cancellable_new()) {}

TrayIcon::~TrayIcon() {
  if (registrationCheck_ != 0) g_source_remove(registrationCheck_);
  g_cancellable_cancel(panelQuery_);
  g_object_unref(panelQuery_);
  dropIndicator();
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void TrayIcon::dropIndicator() {
  if (indicator_ == nullptr) return;
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
}

void TrayIcon::createIndicator() {
  indicator_ = app_indicator_new("tallyrig", kTallyRigIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator_ == nullptr) return;
  app_indicator_set_title(indicator_, kTrayTooltip);
  if (menu_ == nullptr) {
    menu_ = gtk_menu_new();
    // Takes a reference of our own, so the menu and its handler survive when an indicator is
    // dropped and the next one reuses them.
    g_object_ref_sink(menu_);
    GtkWidget* item = gtk_menu_item_new_with_label(kTrayMenuItemText);
    g_signal_connect(item, "activate", G_CALLBACK(onMenuItem), &onRestore_);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show_all(menu_);
  }
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu_));
  if (items != nullptr) app_indicator_set_secondary_activate_target(indicator_, GTK_WIDGET(items->data));
  g_list_free(items);
}

void TrayIcon::scheduleRegistrationCheck() {
  if (registrationCheck_ == 0) registrationCheck_ = g_timeout_add(kRegistrationCheckMs, onRegistrationCheck, this);
}

// The panel is asked on the bus, not synchronously: it may be served by this very thread.
gboolean TrayIcon::onRegistrationCheck(gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  // This source ends with the return below, so its id is cleared first: a stale id would block the
  // next scheduling and make the destructor remove a source that is gone.
  self->registrationCheck_ = 0;
  // The check after the third recreation stops here, so a panel that never lists the icon causes
  // no endless loop.
  if (!self->visible() || self->recreations_ >= kMaxRecreations) return G_SOURCE_REMOVE;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return G_SOURCE_REMOVE;
  g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "RegisteredStatusNotifierItems"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, self->panelQuery_, onPanelAnswer, self);
  g_object_unref(bus);
  return G_SOURCE_REMOVE;
}

void TrayIcon::onPanelAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  // No answer (no panel, or the icon was destroyed and cancelled the call): nothing to do,
  // and `data` may be gone.
  GDBusConnection* bus = G_DBUS_CONNECTION(source);
  GVariant* reply = g_dbus_connection_call_finish(bus, result, nullptr);
  if (reply == nullptr) return;
  const bool listed = panelListsThisProcess(bus, reply);
  g_variant_unref(reply);
  auto* self = static_cast<TrayIcon*>(data);
  // The icon may have been hidden while the call was under way; a hidden one is not rebuilt.
  if (listed || !self->visible()) return;
  ++self->recreations_;
  self->dropIndicator();
  self->createIndicator();
  if (self->indicator_ != nullptr) {
    app_indicator_set_status(self->indicator_, APP_INDICATOR_STATUS_ACTIVE);
    self->scheduleRegistrationCheck();
  }
}

bool TrayIcon::show() {
  if (indicator_ == nullptr) {
    createIndicator();
    if (indicator_ == nullptr) return false;
    scheduleRegistrationCheck();
  }
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // Reports the indicator's own status, not whether a panel displays it; the check scheduled at
  // creation deals with that. Later calls reuse the indicator and start no new check.
  return app_indicator_get_status(indicator_) == APP_INDICATOR_STATUS_ACTIVE;
}

void TrayIcon::hide() {
  if (indicator_ != nullptr) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
}

bool TrayIcon::visible() const {
  return indicator_ != nullptr && app_indicator_get_status(indicator_) == APP_INDICATOR_STATUS_ACTIVE;
}
