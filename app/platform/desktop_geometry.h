// Monitor areas in root-window pixels, as the window manager reports them, and the choice
// of the monitor that shows a rectangle.
#pragma once

#include <vector>

#include "platform/screen_rect.h"

// The monitor nearest to a rectangle: its full area and its work area (the monitor minus
// panels and docks). `ok` is false when no monitor could be read.
struct MonitorArea {
  bool ok = false;
  ScreenRect monitor;
  ScreenRect workArea;
};

// The monitor that overlaps `rect` most, or the closest one when none overlaps; -1 for an
// empty list. Ties go to the earlier monitor.
int nearestMonitorIndex(const std::vector<ScreenRect>& monitors, const ScreenRect& rect);

// The part of `workArea` inside `monitor`; the whole monitor when they do not overlap.
ScreenRect clipWorkArea(const ScreenRect& monitor, const ScreenRect& workArea);
