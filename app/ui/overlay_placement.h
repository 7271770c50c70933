// Where the overlay goes relative to the game window: centred above it, below it when
// there is no room above, or inside its top edge when the game fills its monitor.
#pragma once

#include "platform/desktop_geometry.h"

struct OverlayPlacement {
  ScreenRect rect;
  bool pinned = false;  // the game covers its monitor: the overlay sits inside its top edge
};

struct OverlayPlacementInput {
  ScreenRect game;
  bool gameMaximized = false;
  MonitorArea monitor;
  int overlayWidth = 0;  // 0: as wide as the game window
  int overlayHeight = 100;
  int gap = 6;
  int offsetX = 0;  // the user's drag offset from the glued position (ignored while pinned)
  int offsetY = 0;
};

OverlayPlacement placeOverlay(const OverlayPlacementInput& input);

// The overlay's left edge centred on the game window (the division truncates towards zero).
int centredOverlayLeft(const ScreenRect& game, int overlayWidth);
