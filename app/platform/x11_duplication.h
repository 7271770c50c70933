// The X11 stand-in for a monitor output's desktop duplication, prepared for one target
// window. It owns its own server connection, used by one thread at a time (the thread
// that selects the window, then the capture thread), and keeps its shared-memory image
// while the box size stays the same.
#pragma once

#include <memory>

#include "platform/capture_desktop.h"
#include "platform/x11_display.h"
#include "platform/x11_shm_image.h"

class X11Duplication : public IDesktopDuplication {
 public:
  // Null when the server cannot be reached or the window is gone.
  static std::unique_ptr<X11Duplication> create(NativeWindow window, const ScreenRect& output);

  ScreenRect output() const override { return output_; }
  // The window's Composite pixmap when it can be read (the window's own pixels, even
  // when covered), else the root window's pixels of the box. accessLost when neither
  // can be read.
  AcquireStatus acquire(const ScreenRect& boxInOutput, BgraView& view) override;

 private:
  X11Duplication(X11Display display, NativeWindow window, NativeWindow topLevel, const ScreenRect& output,
                 bool composite);

  X11Display display_;
  NativeWindow window_;
  NativeWindow topLevel_;
  ScreenRect output_;
  bool composite_;
  X11ShmImage image_;
};
