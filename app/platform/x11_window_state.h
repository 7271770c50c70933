// What the window manager says of a top-level window, read from the EWMH and ICCCM
// properties (_NET_FRAME_EXTENTS, WM_STATE, _NET_WM_STATE, _NET_WM_DESKTOP,
// _NET_WM_PID, _NET_WM_WINDOW_TYPE) and the window's own attributes. Every query
// traps X errors: a window that vanished reads as not existing.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/native_window.h"
#include "platform/screen_rect.h"

struct X11WindowState {
  bool exists = false;
  bool viewable = false;       // map state IsViewable
  bool minimized = false;      // WM_STATE Iconic or _NET_WM_STATE_HIDDEN
  bool otherDesktop = false;   // _NET_WM_DESKTOP names another desktop than _NET_CURRENT_DESKTOP
  bool toolWindow = false;     // a utility, toolbar, dock, menu or notification window
  bool desktopWindow = false;  // the desktop background window
  std::optional<uint32_t> processId;  // _NET_WM_PID
  std::optional<ScreenRect> frame;    // client rectangle grown by _NET_FRAME_EXTENTS
};

X11WindowState readWindowState(Display* display, NativeWindow window);

// The client windows the window manager lists, from the top of the stacking order
// down; the root's children when no window manager lists them.
std::vector<NativeWindow> clientWindowsTopDown(Display* display);

// The child of the root window that holds the window: the window manager's frame, or
// the window itself without one. kNoWindow when the window is gone.
NativeWindow topLevelAncestor(Display* display, NativeWindow window);
