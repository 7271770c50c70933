// The window operations a second start needs to hand the user back to the running
// instance: find its main window by title, bring it back from the taskbar and raise it.
#pragma once

#include <cstdint>
#include <string>

#include "native_window.h"

class IInstanceWindows {
 public:
  virtual ~IInstanceWindows() = default;

  // The first top-level window whose title is exactly this text, else kNoWindow.
  virtual NativeWindow findTopLevelWindowByTitle(const std::string& title) = 0;
  // The process that owns the window, 0 when it does not say.
  virtual uint32_t windowProcessId(NativeWindow window) = 0;
  // Lets that process take the foreground.
  virtual void allowSetForeground(uint32_t processId) = 0;
  virtual bool isMinimized(NativeWindow window) = 0;
  virtual void restoreWindow(NativeWindow window) = 0;
  virtual void showWindow(NativeWindow window) = 0;
  // Asks for the window to become the active one; false when that cannot be asked.
  virtual bool setForegroundWindow(NativeWindow window) = 0;
  // Draws the user's attention to the window until it is activated.
  virtual void flashWindow(NativeWindow window) = 0;
  // Puts the window on top of the stacking order and makes sure it is shown.
  virtual void bringToTop(NativeWindow window) = 0;
};
