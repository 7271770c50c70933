// The notification-area icon shown while the main window is minimised (a status-notifier
// item through libayatana-appindicator3). Its menu holds one item, "显示主窗口", which
// restores the main window; a middle click on the icon does the same.
//
// The indicator library can lose the race between its own bus connection and the panel's
// name appearing; it then never registers with a panel that is already running. A check
// after creation makes a new indicator when a panel is there and the icon is not on it.
#pragma once

#include <functional>
#include <string>

#include <gio/gio.h>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

inline constexpr const char* kTrayMenuItemText = "显示主窗口";
inline constexpr const char* kTrayTooltip = "TallyRig";
// The desktop's generic application icon: the program ships no icon of its own.
inline constexpr const char* kTallyRigIconName = "application-x-executable";

class TrayIcon {
 public:
  explicit TrayIcon(std::function<void()> onRestore);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Creates the indicator on first use and makes it visible; false when it cannot be made.
  bool show();
  // Makes the indicator invisible (it stays registered for a later show).
  void hide();
  bool visible() const;

  AppIndicator* indicator() const { return indicator_; }
  GtkWidget* menu() const { return menu_; }

 private:
  void createIndicator();
  void dropIndicator();
  void scheduleRegistrationCheck();
  static gboolean onRegistrationCheck(gpointer self);
  static void onPanelAnswer(GObject* source, GAsyncResult* result, gpointer self);

  std::function<void()> onRestore_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  guint registrationCheck_ = 0;
  GCancellable* panelQuery_ = nullptr;  // cancelled with the icon, so a late answer finds nothing
  int recreations_ = 0;
};
