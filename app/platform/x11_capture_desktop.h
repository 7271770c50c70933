// The capture's window-system calls on X11: window state from EWMH/ICCCM, monitors
// from XRandR, pictures through XComposite window pixmaps read with MIT-SHM, and the
// root window's area of the monitor as the fallback.
#pragma once

#include <memory>

#include "platform/capture_desktop.h"

std::shared_ptr<ICaptureDesktop> makeX11CaptureDesktop();
