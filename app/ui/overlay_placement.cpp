/*
 * Pure arithmetic on the rectangles passed in: the game's state first picks pinned or glued, and
 * the position then follows from that choice.
 */
#include "ui/overlay_placement.h"

#include <algorithm>

namespace {
constexpr int kCoverSlack = 2;  // px: a game window this close to its monitor's edges covers it

// On a monitor 1920 wide starting at 0, a game from 2 to 1918 still covers it sideways; from 3 it
// does not. Without monitor data the answer is false.
bool coversMonitor(const ScreenRect& game, const MonitorArea& monitor) {
  const ScreenRect& m = monitor.monitor;
  return monitor.ok && game.left <= m.left + kCoverSlack && game.top <= m.top + kCoverSlack &&
         game.right >= m.right - kCoverSlack && game.bottom >= m.bottom - kCoverSlack;
}
}  // namespace

int centredOverlayLeft(const ScreenRect& game, int overlayWidth) {
  return game.left + (game.width() - overlayWidth) / 2;
}

OverlayPlacement placeOverlay(const OverlayPlacementInput& input) {
  const ScreenRect& game = input.game;
  const int width = input.overlayWidth > 0 ? input.overlayWidth : game.width();
  const int height = input.overlayHeight;
  const int centred = centredOverlayLeft(game, width);
  OverlayPlacement placement;
  placement.pinned = input.gameMaximized || coversMonitor(game, input.monitor);
  int x = 0;
  int y = 0;
  if (placement.pinned) {
    const ScreenRect& bounds = input.monitor.ok ? input.monitor.workArea : game;
    // The right edge wins when the overlay is wider than the bounds.
    x = centred + width > bounds.right ? bounds.right - width : std::max(centred, bounds.left);
    y = std::max(bounds.top, game.top) + input.gap;
  } else {
    x = centred + input.offsetX;
    y = game.top + input.offsetY - height - input.gap;
    const ScreenRect& work = input.monitor.workArea;
    // With work area 0 to 1040, height 100 and gap 6, a game from 50 to 900 gives -56 above, so
    // the overlay goes to 906. With the game's bottom at 1000, 1006 would overrun, so it moves up
    // to 940 and overlaps the game. offsetY no longer counts here.
    if (input.monitor.ok && y < work.top) {
      y = game.bottom + input.gap;
      if (y + height > work.bottom) y = work.bottom - height;
      y = std::max(y, work.top);
    }
  }
  placement.rect = {x, y, x + width, y + height};
  return placement;
}
