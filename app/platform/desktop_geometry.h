// Screen rectangles and monitor areas in root-window pixels, as the window manager
// reports them. Rectangles are half-open: right and bottom lie just outside.
#pragma once

#include <vector>

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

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
