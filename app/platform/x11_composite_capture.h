// Reading a top-level window's own picture through XComposite: once redirected, the
// server keeps the window's whole content in an off-screen pixmap, so a covered window
// can be read as it looks. Automatic redirection keeps the desktop looking the same and
// lasts while the connection that asked for it stays open.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

#include "platform/screen_rect.h"
#include "platform/x11_shm_image.h"

// How long a freshly redirected window's client gets to repaint its new pixmap.
inline constexpr std::chrono::milliseconds kRedirectRepaintPause{100};

// Redirects the window when this connection has not done so yet; true when it was
// done now (the window's client then needs a moment to repaint the new pixmap).
bool redirectWindowOnce(Display* display, Window topLevel);

// Called when a connection closes: its redirections end with it, and a new connection
// may get the same address.
void forgetRedirections(Display* display);

// Reads the area (root-window coordinates) of the redirected top-level window into the
// image. False when the area is not wholly inside the window or the server refuses
// (BadMatch for an unmapped window).
bool readWindowPixmap(Display* display, Window topLevel, const ScreenRect& area, X11ShmImage& image);

// Whether the server offers Composite 0.2 (window pixmaps).
bool compositeAvailable(Display* display);
