/*
 * Checks placeOverlay, which takes the game rectangle, monitor, overlay size and user offset and
 * gives back a rectangle and whether it is pinned. No window or thread is involved, so each table
 * row is a complete case.
 */
#include "ui/overlay_placement.h"

#include <gtest/gtest.h>

namespace {

constexpr ScreenRect kScreen{0, 0, 1920, 1080};
constexpr ScreenRect kWork{0, 0, 1920, 1040};  // a 40 px panel at the bottom

// One row holds the input and the expected output. `dx` and `dy` are the user's offset,
// `monitorOk` says whether the monitor data may be used, and a width of 0 asks for the game's own
// width.
struct PlacementCase {
  const char* name;
  ScreenRect game;
  bool maximized;
  bool monitorOk;
  int width, height, dx, dy;
  ScreenRect expected;
  bool pinned;
};

TEST(OverlayPlacement, FollowsTheTable) {
  // The gap is 6 px. Above: 300 - 6 - 174 = 120. With the game's top at 50 that would be -130, so
  // the overlay goes below at 650 + 6 = 656, or at 1040 - 174 = 866 when it would pass the work
  // area. Without a monitor, -130 stands. Odd widths round down: (801 - 400) / 2 = 200. Pinned
  // rows ignore the offset; one 2000 px wide ends at 1920 and so starts at -80.
  const PlacementCase cases[] = {
      {"centred above", {100, 300, 1700, 1200}, false, true, 1160, 174, 0, 0, {320, 120, 1480, 294}, false},
      {"below when no room above", {100, 50, 1700, 650}, false, true, 1160, 174, 0, 0, {320, 656, 1480, 830}, false},
      {"below, clamped to the work area bottom", {100, 50, 1700, 950}, false, true, 1160, 174, 0, 0,
       {320, 866, 1480, 1040}, false},
      {"as wide as the game when no width", {200, 400, 1000, 900}, false, true, 0, 100, 0, 0, {200, 294, 1000, 394}, false},
      {"odd difference truncates", {0, 400, 801, 900}, false, true, 400, 100, 0, 0, {200, 294, 600, 394}, false},
      {"user offset kept", {100, 300, 1700, 1200}, false, true, 1160, 174, 40, -10, {360, 110, 1520, 284}, false},
      {"no monitor: above even off screen", {100, 50, 1700, 950}, false, false, 1160, 174, 0, 0,
       {320, -130, 1480, 44}, false},
      {"maximised: inside the top of the work area", {0, 0, 1920, 1040}, true, true, 1160, 174, 40, 40,
       {380, 6, 1540, 180}, true},
      {"covers its monitor within 2 px", {-2, 1, 1921, 1079}, false, true, 1160, 174, 0, 0, {379, 7, 1539, 181}, true},
      {"pinned, wider than the work area: right edge wins", {0, 0, 1920, 1080}, true, true, 2000, 100, 0, 0,
       {-80, 6, 1920, 106}, true},
      {"pinned without monitor: bounds are the game", {0, 0, 1920, 1080}, true, false, 1160, 174, 0, 0,
       {380, 6, 1540, 180}, true},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayPlacementInput input;
    input.game = c.game;
    input.gameMaximized = c.maximized;
    // The screen and work area are filled in even when the flag is false, so a row without a
    // monitor also shows that they are not used.
    input.monitor = {c.monitorOk, kScreen, kWork};
    input.overlayWidth = c.width;
    input.overlayHeight = c.height;
    input.offsetX = c.dx;
    input.offsetY = c.dy;
    const OverlayPlacement placement = placeOverlay(input);
    EXPECT_EQ(placement.rect, c.expected) << placement.rect.left << "," << placement.rect.top;
    EXPECT_EQ(placement.pinned, c.pinned);
  }
}

}  // namespace
