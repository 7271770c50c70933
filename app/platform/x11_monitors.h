// The monitors of the X screen (XRandR 1.5 monitors; the whole root window when the
// server lists none) and the choice of the monitor that shows a window.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/screen_rect.h"

std::vector<ScreenRect> listMonitors(Display* display);

// The monitor with the largest overlap with the window, else the one nearest to it;
// nothing when there are no monitors or the window rectangle is empty.
std::optional<ScreenRect> nearestMonitor(const std::vector<ScreenRect>& monitors, const ScreenRect& window);
