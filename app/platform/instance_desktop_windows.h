// The hand-over window operations on X11 with an EWMH window manager: titles from
// _NET_WM_NAME over _NET_CLIENT_LIST, activation through _NET_ACTIVE_WINDOW, attention
// through _NET_WM_STATE_DEMANDS_ATTENTION. Vanished windows are trapped, not fatal.
#pragma once

#include <memory>

#include "instance_windows.h"

class DesktopInstanceWindows final : public IInstanceWindows {
 public:
  // Null when no display can be opened.
  static std::unique_ptr<DesktopInstanceWindows> open();
  ~DesktopInstanceWindows() override;

  NativeWindow findTopLevelWindowByTitle(const std::string& title) override;
  uint32_t windowProcessId(NativeWindow window) override;
  void allowSetForeground(uint32_t processId) override;
  bool isMinimized(NativeWindow window) override;
  void restoreWindow(NativeWindow window) override;
  void showWindow(NativeWindow window) override;
  bool setForegroundWindow(NativeWindow window) override;
  void flashWindow(NativeWindow window) override;
  void bringToTop(NativeWindow window) override;

 private:
  struct Connection;
  struct Key {
    explicit Key() = default;
  };

 public:
  DesktopInstanceWindows(Key, std::unique_ptr<Connection> connection);

 private:
  std::unique_ptr<Connection> connection_;
};
