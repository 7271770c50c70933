// The overlay follows a real game window on the virtual desktop.
#include <thread>

#include <gtest/gtest.h>

#include "desktop/desktop_probe.h"
#include "desktop/ui_host_harness.h"

namespace {

using namespace std::chrono_literals;

// Polls for up to 3 seconds (150 tries of 20 ms) and returns the last rectangle read, so a failed
// comparison shows where the window really ended up.
std::optional<ScreenRect> waitForRect(DesktopProbe& probe, Window window, const ScreenRect& expected) {
  std::optional<ScreenRect> rect;
  for (int i = 0; i < 150; ++i) {
    rect = probe.clientRect(window);
    if (rect == expected) break;
    std::this_thread::sleep_for(20ms);
  }
  return rect;
}

TEST(UiHostFollower, TheOverlayFollowsTheGameWindowAndStopsWhenItCloses) {
  UiHostHarness host;
  DesktopProbe probe;
  std::optional<ScreenRect> glued, moved, afterClose;
  ScreenRect expectedGlued, expectedMoved;
  // The overlay is placed against the game window's outer rectangle (its frame included).
  const auto expectedFor = [](const ScreenRect& game) {
    // Centres a 600 by 100 overlay with a gap of 6 px above the game. For an outer rectangle {300,
    // 400, 1500, 1000} the left is 300 + (1200 - 600) / 2 = 600 and the top 400 - 106 = 294.
    const int left = game.left + (game.width() - 600) / 2;
    return ScreenRect{left, game.top - 100 - 6, left + 600, game.top - 6};
  };
  const std::shared_ptr<DesktopWindows> desktop = makeDesktopWindows();
  // Waits up to 2 seconds for the window manager to carry out a placement or move, so that the
  // expected position is not worked out from the old rectangle. If no rectangle can be read, the
  // result is an empty one.
  const auto outerRect = [&](Window window, int left, int top) {
    std::optional<ScreenRect> rect;
    for (int i = 0; i < 100; ++i) {
      rect = desktop->windowRect(window);
      if (rect && rect->left == left && rect->top == top) break;
      std::this_thread::sleep_for(20ms);
    }
    return rect.value_or(ScreenRect{});
  };
  bool runningAfterClose = true;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    const Window game = probe.createGameWindow({300, 400, 1500, 1000}, "Game");
    ASSERT_NE(probe.waitForWindow("Game"), 0u);
    h.backend().setOverlaySize(600, 100);
    h.backend().showOverlay(true);
    const Window overlay = probe.waitForWindow("TallyRig Overlay");
    expectedGlued = expectedFor(outerRect(game, 300, 400));
    h.backend().attachOverlay(game);
    glued = waitForRect(probe, overlay, expectedGlued);
    probe.moveWindow(game, 200, 500);
    expectedMoved = expectedFor(outerRect(game, 200, 500));
    moved = waitForRect(probe, overlay, expectedMoved);
    probe.grabScreen("overlay_follows_game");
    probe.destroyWindow(game);
    // Nobody detaches the overlay here: the follower has to notice the closed window by itself,
    // within about a second.
    for (int i = 0; i < 50 && h.backend().follower().running(); ++i) std::this_thread::sleep_for(20ms);
    runningAfterClose = h.backend().follower().running();
    afterClose = probe.clientRect(overlay);
  }));
  EXPECT_EQ(expectedGlued.top, 294);
  EXPECT_EQ(glued, expectedGlued);
  EXPECT_EQ(expectedMoved.top, 394);
  EXPECT_EQ(moved, expectedMoved);
  EXPECT_FALSE(runningAfterClose);
  // The overlay stays where it last followed the game to.
  EXPECT_EQ(afterClose, expectedMoved);
}

TEST(UiHostFollower, ADraggedOverlayKeepsItsOffsetWhileTheGameMoves) {
  UiHostHarness host;
  DesktopProbe probe;
  std::optional<ScreenRect> glued, dropped, followed;
  ScreenRect expectedFollowed;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    const Window game = probe.createGameWindow({300, 400, 1500, 1000}, "Game");
    ASSERT_NE(probe.waitForWindow("Game"), 0u);
    h.backend().setOverlaySize(600, 100);
    h.backend().showOverlay(true);
    const Window overlay = probe.waitForWindow("TallyRig Overlay");
    h.backend().attachOverlay(game);
    // A fixed pause, because this test has no expected rectangle to poll for; the later checks are
    // relative to wherever the overlay settled.
    std::this_thread::sleep_for(400ms);
    glued = probe.clientRect(overlay);
    ASSERT_TRUE(glued);
    // Press on the overlay page, drag 40 px right and 30 px up, let go.
    const int x = glued->left + 300, y = glued->top + 70;
    const std::string press = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1";
    ASSERT_EQ(std::system(press.c_str()), 0);
    // Leaves time for the press to reach the page before the pointer moves.
    std::this_thread::sleep_for(300ms);
    // Four steps of 10 px right and 8 px up make 40 and 32 px in all, the offsets checked at the
    // end. Moving in steps gives the window several motion events, as a hand would.
    for (int step = 1; step <= 4; ++step) {
      const std::string move = "xdotool mousemove " + std::to_string(x + 10 * step) + " " + std::to_string(y - 8 * step);
      ASSERT_EQ(std::system(move.c_str()), 0);
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
    std::this_thread::sleep_for(400ms);
    dropped = probe.clientRect(overlay);
    ASSERT_TRUE(dropped);
    probe.moveWindow(game, 200, 500);
    // The game goes from (300, 400) to (200, 500), so the dropped rectangle shifts by -100 and
    // +100 with its size unchanged.
    expectedFollowed = {dropped->left - 100, dropped->top + 100, dropped->right - 100, dropped->bottom + 100};
    followed = waitForRect(probe, overlay, expectedFollowed);
    probe.destroyWindow(game);
  }));
  // An ASSERT inside the script leaves only the lambda, so the values are checked again before
  // they are read here.
  ASSERT_TRUE(glued && dropped);
  EXPECT_EQ(dropped->left - glued->left, 40);
  EXPECT_EQ(dropped->top - glued->top, -32);
  EXPECT_EQ(followed, expectedFollowed);
}

TEST(UiHostFollower, OverAMaximisedGameTheOverlaySitsInsideItsTopEdge) {
  UiHostHarness host;
  DesktopProbe probe;
  const std::shared_ptr<DesktopWindows> desktop = makeDesktopWindows();
  bool maximized = false;
  MonitorArea monitor;
  std::optional<ScreenRect> game, placed;
  ScreenRect expected;
  cv::Vec3b overlayColour;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    const Window window = probe.createGameWindow({300, 400, 1500, 1000}, "Game");
    ASSERT_NE(probe.waitForWindow("Game"), 0u);
    probe.maximize(window);
    for (int i = 0; i < 100 && !maximized; ++i) {
      maximized = desktop->isMaximized(window);
      std::this_thread::sleep_for(20ms);
    }
    // The maximised state may be set before the new size is in place, so the rectangle is read a
    // little later.
    std::this_thread::sleep_for(200ms);
    game = desktop->windowRect(window);
    ASSERT_TRUE(game);
    monitor = desktop->nearestMonitor(*game);
    h.backend().setOverlaySize(600, 100);
    h.backend().showOverlay(true);
    const Window overlay = probe.waitForWindow("TallyRig Overlay");
    h.backend().attachOverlay(window);
    const int left = game->left + (game->width() - 600) / 2;
    // A maximised window leaves no room above it, so the overlay goes 6 px below the lower of the
    // work area's top and the window's top. With both at 0 that is 6, as checked below.
    const int top = std::max(monitor.workArea.top, game->top) + 6;
    expected = {left, top, left + 600, top + 100};
    placed = waitForRect(probe, overlay, expected);
    std::this_thread::sleep_for(700ms);  // let the page paint at its new size
    const cv::Mat screen = probe.grabScreen("overlay_over_maximised_game");
    // The point (300, 75) lies inside the 600 by 100 overlay. If the game were on top, its
    // background (32, 48, 64) would show and miss the expected blue of 200 by far more than the
    // tolerance.
    overlayColour = rgbAt(screen, expected.left + 300, expected.top + 75);
    probe.destroyWindow(window);
  }));
  EXPECT_TRUE(maximized);
  EXPECT_TRUE(monitor.ok);
  // Holds on a virtual desktop with one 1920 by 1080 monitor at the origin.
  EXPECT_EQ(monitor.monitor, (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_TRUE(host.backend().follower().pinnedTop());
  EXPECT_EQ(expected.top, 6);
  EXPECT_EQ(placed, expected);
  EXPECT_TRUE(nearColour(overlayColour, 20, 60, 200)) << overlayColour;  // the overlay page, above the game
}

}  // namespace
