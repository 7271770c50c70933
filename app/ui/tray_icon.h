// The notification-area icon shown while the main window is minimised (a status-notifier
// item through libayatana-appindicator3). Its menu holds one item, "显示主窗口", which
// restores the main window; a middle click on the icon does the same.
#pragma once

#include <functional>
#include <string>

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
  std::function<void()> onRestore_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
};
