// The user-interface host as the application wires it: the host interface plus the
// window operations the shell uses around a window pick and at quit. The desktop host is
// adapted to it in the program; tests give a double.
#pragma once

#include <functional>

#include "platform/native_window.h"
#include "ui/ui_backend.h"

class IAppUiHost : public IUiBackend {
 public:
  // Run by the page call "quit" on the user-interface thread before the host quits.
  virtual void setQuitHandler(std::function<void()> handler) = 0;
  // Hides the main and the overlay window (user-interface thread, before the picker opens).
  virtual void hideOwnWindows() = 0;
  virtual void unhideMainWindow() = 0;
  // Makes the overlay follow the game window.
  virtual void attachOverlay(NativeWindow target) = 0;
};
