// The two windows show the verified embedded pages with their sizes, flags and titles.
#include <thread>

#include <gtest/gtest.h>

#include "desktop/desktop_probe.h"
#include "desktop/ui_host_harness.h"

namespace {

using namespace std::chrono_literals;

// Sizes, flags and one screen picture are taken in the script, while the windows exist, and
// compared after the host has quit. The test sets no size itself, so 1100 x 700 and 400 x 100 are
// what the windows come up with.
TEST(UiHostPages, BothWindowsShowTheirPagesAsThePagesDrawThem) {
  UiHostHarness host;
  DesktopProbe probe;
  std::optional<ScreenRect> mainRect, overlayRect;
  bool overlayAbove = false, mainUndecorated = false, overlayUndecorated = false;
  cv::Mat screen;
  nlohmann::json ready;
  std::string overlayReady;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    ready = h.waitKind("ready");
    overlayReady = h.launcher().waitFor("https://ready.test/");
    h.backend().showOverlay(true);
    const Window main = probe.waitForWindow("TallyRig");
    const Window overlay = probe.waitForWindow("TallyRig Overlay");
    // Keep the overlay off the main window's marker so both can be seen.
    probe.moveWindow(overlay, 1300, 100);
    // The sub-frame's colour is sampled below, so its own report is awaited and not just the main
    // page's "ready".
    h.waitKind("frame");
    std::this_thread::sleep_for(1500ms);  // let both views paint
    // The rectangles and the picture must belong together: the colour checks add page offsets to
    // these corners, so a window moved between the readings would be sampled in the wrong place.
    mainRect = probe.clientRect(main);
    overlayRect = probe.clientRect(overlay);
    overlayAbove = probe.hasState(overlay, "_NET_WM_STATE_ABOVE");
    mainUndecorated = probe.undecorated(main);
    overlayUndecorated = probe.undecorated(overlay);
    screen = probe.grabScreen("both_windows");
  }));
  ASSERT_TRUE(ready.is_object());
  EXPECT_EQ(ready["href"], "saucer://embedded/index.html");
  EXPECT_FALSE(overlayReady.empty());
  ASSERT_TRUE(mainRect && overlayRect);
  EXPECT_EQ(mainRect->width(), 1100);
  EXPECT_EQ(mainRect->height(), 700);
  EXPECT_EQ(overlayRect->width(), 400);
  EXPECT_EQ(overlayRect->height(), 100);
  EXPECT_TRUE(overlayAbove);
  EXPECT_TRUE(mainUndecorated);
  EXPECT_TRUE(overlayUndecorated);

  // Main page: green page, orange block from its module script, magenta sub-frame.
  const int mx = mainRect->left, my = mainRect->top;
  EXPECT_TRUE(nearColour(rgbAt(screen, mx + 150, my + 75), 240, 140, 20)) << rgbAt(screen, mx + 150, my + 75);
  EXPECT_TRUE(nearColour(rgbAt(screen, mx + 800, my + 600), 30, 110, 60)) << rgbAt(screen, mx + 800, my + 600);
  EXPECT_TRUE(nearColour(rgbAt(screen, mx + 500, my + 350), 200, 30, 160)) << rgbAt(screen, mx + 500, my + 350);
  // Row 680 lies 20 pixels above the bottom edge of the 700 pixel page, the same row the drag test
  // presses on.
  EXPECT_TRUE(nearColour(rgbAt(screen, mx + 500, my + 680), 90, 90, 100)) << rgbAt(screen, mx + 500, my + 680);
  // Overlay page: blue page, yellow block from its module script.
  const int ox = overlayRect->left, oy = overlayRect->top;
  EXPECT_TRUE(nearColour(rgbAt(screen, ox + 50, oy + 25), 250, 220, 30)) << rgbAt(screen, ox + 50, oy + 25);
  EXPECT_TRUE(nearColour(rgbAt(screen, ox + 300, oy + 75), 20, 60, 200)) << rgbAt(screen, ox + 300, oy + 75);
}

// An invalid size must be dropped as a pair, whether it comes before or after a valid one. If only
// the -1 of (-1, 900) were dropped, the main window would be 900 high and not 800.
TEST(UiHostPages, SizesStoredBeforeRunAreUsedWhenTheWindowsAreMade) {
  UiHostHarness host;
  DesktopProbe probe;
  host.backend().setMainWindowSize(1280, 800);
  host.backend().setOverlaySize(0, 174);  // ignored entirely
  host.backend().setOverlaySize(500, 120);
  host.backend().setMainWindowSize(-1, 900);  // ignored entirely
  std::optional<ScreenRect> mainRect, overlayRect;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.backend().showOverlay(true);
    // Read once, without polling for the size: the window has to be made with the stored size and
    // not resized to it later.
    mainRect = probe.clientRect(probe.waitForWindow("TallyRig"));
    overlayRect = probe.clientRect(probe.waitForWindow("TallyRig Overlay"));
  }));
  ASSERT_TRUE(mainRect && overlayRect);
  EXPECT_EQ(mainRect->width(), 1280);
  EXPECT_EQ(mainRect->height(), 800);
  EXPECT_EQ(overlayRect->width(), 500);
  EXPECT_EQ(overlayRect->height(), 120);
  EXPECT_EQ(host.backend().follower().overlayWidth(), 500);
  EXPECT_EQ(host.backend().follower().overlayHeight(), 120);
}

// Presses at (x, y), moves by (dx, dy) in four steps and lets go.
void dragWithPointer(int x, int y, int dx, int dy) {
  const std::string press = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1";
  ASSERT_EQ(std::system(press.c_str()), 0);
  // Gives the press time to be handled before the first movement arrives.
  std::this_thread::sleep_for(300ms);
  // Multiplying before dividing makes the last step land exactly on the target: for dx = 60 the
  // offsets are 15, 30, 45 and 60, for dy = 40 they are 10, 20, 30 and 40.
  for (int step = 1; step <= 4; ++step) {
    const std::string move =
        "xdotool mousemove " + std::to_string(x + dx * step / 4) + " " + std::to_string(y + dy * step / 4);
    ASSERT_EQ(std::system(move.c_str()), 0);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(std::system("xdotool mouseup 1"), 0);
  // Lets the window settle in its final place before the caller reads its rectangle.
  std::this_thread::sleep_for(400ms);
}

TEST(UiHostPages, TheMainWindowMovesByItsDragAreaButNotByTheControlsInIt) {
  UiHostHarness host;
  DesktopProbe probe;
  std::optional<ScreenRect> before, afterBar, afterControl;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    const Window main = probe.waitForWindow("TallyRig");
    std::this_thread::sleep_for(300ms);
    before = probe.clientRect(main);
    // A failed ASSERT in the script leaves only the script, after which the host quits; the check
    // after run then stops the test itself.
    ASSERT_TRUE(before);
    dragWithPointer(before->left + 300, before->top + 680, 60, 40);
    afterBar = probe.clientRect(main);
    ASSERT_TRUE(afterBar);
    // The start point is counted from afterBar because the window has moved by now. At 1050 of
    // 1100 pixels across, the press lands on a control inside the drag area, which must keep the
    // pointer for itself.
    dragWithPointer(afterBar->left + 1050, afterBar->top + 680, 60, 40);
    afterControl = probe.clientRect(main);
  }));
  ASSERT_TRUE(before && afterBar && afterControl);
  EXPECT_EQ(afterBar->left - before->left, 60);
  EXPECT_EQ(afterBar->top - before->top, 40);
  // The whole rectangle is compared, so the drag on the control may change neither place nor size.
  EXPECT_EQ(afterControl, afterBar);
}

// Polls until the window's state equals `viewable`, up to 250 times with 20 ms between, about 5
// seconds. The result tells whether that state was reached, not whether the window is showing:
// true after asking for false means it is hidden.
bool waitViewable(DesktopProbe& probe, Window window, bool viewable) {
  for (int i = 0; i < 250; ++i) {
    if (probe.viewable(window) == viewable) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The two window ids are looked up once and used to the end, so each window has to survive its
// close request and come back as the same window. Each step waits for its effect, because the next
// one starts from that state.
TEST(UiHostPages, ClosingAWindowOnlyHidesItAndTheShellCanHideAndShowThem) {
  UiHostHarness host;
  DesktopProbe probe;
  bool mainHidden = false, mainBack = false, overlayHidden = false, bothHidden = false, mainUnhidden = false,
       overlayStillHidden = false;
  std::string reply;
  ASSERT_TRUE(host.run([&](UiHostHarness& h) {
    h.waitKind("ready");
    h.backend().showOverlay(true);
    const Window main = probe.waitForWindow("TallyRig");
    const Window overlay = probe.waitForWindow("TallyRig Overlay");
    probe.requestClose(main);
    mainHidden = waitViewable(probe, main, false);
    reply = h.callFromPage("showMainWindow", "{}");  // the hidden page still runs
    mainBack = waitViewable(probe, main, true);
    probe.requestClose(overlay);
    overlayHidden = waitViewable(probe, overlay, false);
    h.backend().showOverlay(true);
    // Both windows must be showing before hideOwnWindows is called, or finding them hidden
    // afterwards would prove nothing.
    waitViewable(probe, overlay, true);
    // Hidden by the time the call returns, even while the user-interface thread stays blocked.
    h.onUiThread([&] {
      h.backend().hideOwnWindows();
      bothHidden = !probe.viewable(main) && !probe.viewable(overlay);
    });
    h.onUiThread([&] { h.backend().unhideMainWindow(); });
    mainUnhidden = waitViewable(probe, main, true);
    // Read only once the main window is back. The overlay was showing before the hide too, yet
    // unhideMainWindow must bring back the main window alone.
    overlayStillHidden = !probe.viewable(overlay);
  }));
  EXPECT_TRUE(mainHidden);
  EXPECT_EQ(reply, R"({"ok":true})");
  EXPECT_TRUE(mainBack);
  EXPECT_TRUE(overlayHidden);
  EXPECT_TRUE(bothHidden);
  EXPECT_TRUE(mainUnhidden);
  EXPECT_TRUE(overlayStillHidden);
}

}  // namespace
