// The capture on a real X server (run under tests/support/desktop-session.sh: a private
// Xvfb with openbox): picking by synthetic input, exact pixels through Composite also
// when covered, window-state reports, cropping at the screen edge, the screenshot.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/capture/capture_test_support.h"
#include "capture/desktop_duplication_source.h"
#include "platform/x11_error_trap.h"
#include "platform/x11_window_state.h"
#include "support/pattern_window_process.h"
#include "support/synthetic_frame.h"

namespace {

using capture_test::FrameRecorder;
using capture_test::okEvent;
using capture_test::StateRecorder;
using capture_test::waitFor;
using tallyrig::testing::PatternWindowOptions;
using tallyrig::testing::PatternWindowProcess;
using tallyrig::testing::SyntheticFrame;

// Blocks until the shell command has ended, so consecutive calls act in order. The result is 0
// when the command succeeded.
int run(const std::string& command) { return std::system(command.c_str()); }

// Holds an X connection of its own, apart from the capture source's, to look up window positions
// and read the screen independently of the code under test.
class X11CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "run under tests/support/desktop-session.sh";
  }
  // Also runs when SetUp failed its assertion, hence the check for a null display.
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // Starts a pattern window in a process of its own. A failure is recorded with EXPECT because
  // Google Test's ASSERT macros need a function that returns void.
  std::unique_ptr<PatternWindowProcess> openWindow(const PatternWindowOptions& options) {
    auto window = std::make_unique<PatternWindowProcess>(PATTERN_WINDOW_PROGRAM, options);
    EXPECT_NE(window->window(), 0u) << "the pattern window did not come up";
    // Let the window manager finish placing and decorating it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return window;
  }

  // After `settleMs` for a cycle under way to end, no frame may arrive for a while; the
  // count they stayed at.
  static size_t expectNoNewFrames(FrameRecorder& frames, int settleMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const size_t settled = frames.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(frames.count(), settled);
    return settled;
  }

  // The window's outer rectangle on the screen, or a default ScreenRect when none can be read, for
  // example because the window is gone.
  ScreenRect frameOf(NativeWindow window) {
    return readWindowState(display_, window).frame.value_or(ScreenRect{});
  }

  // The client area's top-left corner on the root window.
  std::pair<int, int> clientOrigin(NativeWindow window) {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display_, static_cast<Window>(window), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // Pattern pixels of the client area that differ in the frame, whose pixel (0, 0) lies
  // at `frameOrigin` on the root window; only client pixels inside the frame count.
  static int mismatches(const cv::Mat& frame, std::pair<int, int> frameOrigin, std::pair<int, int> client,
                        const PatternWindowOptions& options, int* compared = nullptr) {
    int bad = 0, seen = 0;
    for (int cy = 0; cy < options.height; ++cy) {
      for (int cx = 0; cx < options.width; ++cx) {
        const int fx = client.first + cx - frameOrigin.first;
        const int fy = client.second + cy - frameOrigin.second;
        if (fx < 0 || fy < 0 || fx >= frame.cols || fy >= frame.rows) continue;
        const auto expected = SyntheticFrame::capturePatternColour(cx, cy, options.seed);
        const cv::Vec3b got = frame.at<cv::Vec3b>(fy, fx);
        ++seen;
        // OpenCV keeps colour pixels as blue, green, red, so the expected colour is put in that
        // order.
        if (got != cv::Vec3b(expected.b, expected.g, expected.r)) ++bad;
      }
    }
    if (compared) *compared = seen;
    return bad;
  }

  // The whole screen as a PNG next to the test, to look at.
  cv::Mat saveScreen(const std::string& path) {
    const int screen = DefaultScreen(display_);
    const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    // This Mat only borrows the XImage's memory, with its row length as the step. The conversion
    // below makes the copy that outlives XDestroyImage.
    const cv::Mat bgra(height, width, CV_8UC4, image->data, static_cast<size_t>(image->bytes_per_line));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    cv::imwrite(path, bgr);
    XDestroyImage(image);
    return bgr;
  }

  Display* display_ = nullptr;
};

// Waits until the picker's overlay is up, so synthetic input reaches it.
bool waitForPickerOverlay() {
  return waitFor([] { return run("xdotool search --name 'TallyRig Window Picker' >/dev/null 2>&1") == 0; }, 10000);
}

// selectTargetWindow blocks until the user decides, so each pick runs on a thread of its own while
// the test plays the user. The result is read only after join, when the thread has finished
// writing it. The three picks end by left click, Escape and right click.
TEST_F(X11CaptureTest, PicksTheWindowUnderASyntheticClickAndCancelsWithEscape) {
  PatternWindowOptions options;
  options.title = "pick target";
  options.x = 300, options.y = 200, options.width = 400, options.height = 300;
  auto target = openWindow(options);
  PatternWindowOptions neighbourOptions;
  neighbourOptions.title = "pick neighbour";
  // Far enough to the right not to overlap the target, so that it can show how a window that isn't
  // hovered looks.
  neighbourOptions.x = 1000, neighbourOptions.y = 300, neighbourOptions.width = 300, neighbourOptions.height = 200;
  neighbourOptions.seed = 5;
  auto neighbour = openWindow(neighbourOptions);
  const ScreenRect frame = frameOf(target->window());
  ASSERT_FALSE(frame.empty());
  const auto neighbourClient = clientOrigin(neighbour->window());
  // The middle of the frame, at least 150 pixels from its sides, so small placement differences
  // don't matter.
  const int centreX = (frame.left + frame.right) / 2, centreY = (frame.top + frame.bottom) / 2;

  DesktopDuplicationSource source;
  bool selected = false;
  std::thread picking([&] { selected = source.selectTargetWindow(0); });
  ASSERT_TRUE(waitForPickerOverlay());
  // Going to (50, 50) first makes the second step a real movement even if the pointer already
  // rested on the centre.
  run("xdotool mousemove 50 50 mousemove " + std::to_string(centreX) + " " + std::to_string(centreY));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The overlay as the user sees it: dimmed screen, the target bright and framed.
  const cv::Mat overlay = saveScreen("picker_overlay.png");
  ASSERT_FALSE(overlay.empty());
  // The hovered window's frame edge is drawn in the highlight colour (B, G, R order).
  EXPECT_EQ(overlay.at<cv::Vec3b>(centreY, frame.left), cv::Vec3b(255, 166, 0));
  EXPECT_EQ(overlay.at<cv::Vec3b>(centreY, frame.left + 2), cv::Vec3b(255, 166, 0));
  // Inside it the frozen picture is bright, elsewhere dimmed.
  const auto [clientX, clientY] = clientOrigin(target->window());
  // Client pixel (50, 40) lies well inside the border and away from the pointer at the centre, so
  // it shows the plain pattern.
  const auto bright = SyntheticFrame::capturePatternColour(50, 40, options.seed);
  EXPECT_EQ(overlay.at<cv::Vec3b>(clientY + 40, clientX + 50), cv::Vec3b(bright.b, bright.g, bright.r));
  const auto plain = SyntheticFrame::capturePatternColour(20, 30, neighbourOptions.seed);
  // Dimming scales each channel by 0.55 and cuts off the fraction: 255 becomes 140.25 and then
  // 140. The comparison is exact, so rounding differently would fail.
  const auto dim = [](uint8_t v) { return static_cast<uint8_t>(static_cast<float>(v) * 0.55f); };
  EXPECT_EQ(overlay.at<cv::Vec3b>(neighbourClient.second + 30, neighbourClient.first + 20),
            cv::Vec3b(dim(plain.b), dim(plain.g), dim(plain.r)));
  run("xdotool click 1");
  picking.join();
  EXPECT_TRUE(selected);
  // The target must be the program's own window, not the frame the window manager puts around it.
  EXPECT_EQ(source.targetWindow(), target->window());

  ::testing::internal::CaptureStderr();
  // `selected` is still true from the first pick, so the check below needs this call to return
  // false.
  std::thread cancelling([&] { selected = source.selectTargetWindow(0); });
  ASSERT_TRUE(waitForPickerOverlay());
  run("xdotool mousemove " + std::to_string(centreX) + " " + std::to_string(centreY) + " key Escape");
  cancelling.join();
  EXPECT_FALSE(selected);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[选窗] 已取消\n");

  // Button 3 is the right mouse button in X.
  std::thread rightClicking([&] { selected = source.selectTargetWindow(0); });
  ASSERT_TRUE(waitForPickerOverlay());
  run("xdotool mousemove " + std::to_string(centreX) + " " + std::to_string(centreY) + " click 3");
  rightClicking.join();
  EXPECT_FALSE(selected);
}

// Moves the pointer from one window to the other and then to empty desktop, reading the screen
// after each step. Each step checks the window just left as well as the one now hovered, since a
// highlight that isn't undone would otherwise go unnoticed.
TEST_F(X11CaptureTest, HighlightFollowsThePointerAndAClickOnBareDesktopPicksNothing) {
  PatternWindowOptions firstOptions;
  firstOptions.title = "first";
  firstOptions.x = 200, firstOptions.y = 200, firstOptions.width = 300, firstOptions.height = 200, firstOptions.seed = 21;
  auto first = openWindow(firstOptions);
  // Starts as a copy, so size and row stay the same; the other seed gives the second window its
  // own pattern.
  PatternWindowOptions secondOptions = firstOptions;
  secondOptions.title = "second";
  secondOptions.x = 800, secondOptions.seed = 22;
  auto second = openWindow(secondOptions);
  const auto firstClient = clientOrigin(first->window());
  const auto secondClient = clientOrigin(second->window());
  const ScreenRect secondFrame = frameOf(second->window());

  // Pattern pixel (20, 30) of a window's client area as the overlay shows it.
  const auto shown = [](const cv::Mat& screen, std::pair<int, int> client, uint32_t seed, bool bright) {
    const auto colour = SyntheticFrame::capturePatternColour(20, 30, seed);
    const auto level = [bright](uint8_t v) { return bright ? v : static_cast<uint8_t>(static_cast<float>(v) * 0.55f); };
    return screen.at<cv::Vec3b>(client.second + 30, client.first + 20) ==
           cv::Vec3b(level(colour.b), level(colour.g), level(colour.r));
  };
  const auto moveTo = [](std::pair<int, int> point) {
    run("xdotool mousemove " + std::to_string(point.first) + " " + std::to_string(point.second));
    // The overlay repaints in answer to the motion event, so the screen must not be read at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };

  DesktopDuplicationSource source;
  // Starts as true so that the final check needs the pick to have returned false.
  bool selected = true;
  ::testing::internal::CaptureStderr();
  std::thread picking([&] { selected = source.selectTargetWindow(0); });
  ASSERT_TRUE(waitForPickerOverlay());
  // 100 pixels in from the corner is inside the 300x200 client area.
  moveTo({firstClient.first + 100, firstClient.second + 100});
  cv::Mat screen = saveScreen("picker_first.png");
  EXPECT_TRUE(shown(screen, firstClient, firstOptions.seed, true));
  EXPECT_TRUE(shown(screen, secondClient, secondOptions.seed, false));

  // The pointer crosses no bare desktop here, so one move has to dim the old window and light the
  // new one.
  moveTo({secondClient.first + 100, secondClient.second + 100});  // straight to the other window
  screen = saveScreen("picker_second.png");
  EXPECT_TRUE(shown(screen, firstClient, firstOptions.seed, false)) << "the first window was not dimmed again";
  EXPECT_TRUE(shown(screen, secondClient, secondOptions.seed, true));
  // One row below the frame's top and 50 columns in lies on the highlighted top edge.
  EXPECT_EQ(screen.at<cv::Vec3b>(secondFrame.top + 1, secondFrame.left + 50), cv::Vec3b(255, 166, 0));

  // The windows end near x = 500 and x = 1100 and near y = 400, far from this point.
  moveTo({1700, 900});  // bare desktop
  screen = saveScreen("picker_bare.png");
  EXPECT_TRUE(shown(screen, secondClient, secondOptions.seed, false)) << "the last window stayed lit";
  run("xdotool click 1");
  picking.join();
  EXPECT_FALSE(selected);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[选窗] 已取消\n");
}

TEST_F(X11CaptureTest, WindowOnAnotherDesktopGivesNoFramesUntilItComesBack) {
  PatternWindowOptions options;
  options.title = "desktop target";
  auto target = openWindow(options);
  const NativeWindow window = target->window();
  // The lambda answers in place of the interactive picker, so selecting returns the known window
  // without an overlay or synthetic input.
  DesktopDuplicationSource source(nullptr, [window] { return window; });
  FrameRecorder frames(source, okEvent(20));
  ASSERT_TRUE(source.selectTargetWindow(0));
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  // xdotool counts desktops from 0, so this moves the window to the second one and the later call
  // brings it back to the first.
  ASSERT_EQ(run("xdotool set_desktop_for_window " + std::to_string(window) + " 1"), 0);
  const size_t away = expectNoNewFrames(frames, 300);
  ASSERT_EQ(run("xdotool set_desktop_for_window " + std::to_string(window) + " 0"), 0);
  // Two frames beyond the settled count show that capture goes on again rather than delivering a
  // single frame.
  EXPECT_TRUE(frames.waitForCount(away + 2, 5000));
  // Capture ends while the recorder still exists; being declared later, `frames` is destroyed
  // before `source`.
  source.stop();
  source.stopWindowStateMonitor();
}

// Covers the target twice, once before it is picked and once during capture, and both times
// expects the target's own pixels. The early cover hides its top left part, the later one its
// lower right part.
TEST_F(X11CaptureTest, PatternArrivesExactlyAtTheEnginesPaceAlsoWhenCovered) {
  PatternWindowOptions options;
  options.title = "pattern target";
  options.x = 200, options.y = 150, options.width = 640, options.height = 360, options.seed = 7;
  auto target = openWindow(options);
  const NativeWindow window = target->window();
  PatternWindowOptions earlyCover;  // covers the target already when it is picked
  earlyCover.title = "early cover";
  earlyCover.x = 100, earlyCover.y = 100, earlyCover.width = 300, earlyCover.height = 200, earlyCover.seed = 98;
  auto earlyCovering = openWindow(earlyCover);
  // No picker is shown; the lambda names the target directly, which also works while another
  // window lies on top of it.
  DesktopDuplicationSource source(nullptr, [window] { return window; });
  constexpr int kDelayMs = 50;
  FrameRecorder frames(source, okEvent(kDelayMs));
  ASSERT_TRUE(source.selectTargetWindow(0));
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(4, 5000));

  const ScreenRect frame = frameOf(window);
  // Taken with the early cover already in place, so a copy of the visible screen would bring in
  // pixels of seed 98.
  const cv::Mat first = frames.frame(0);
  EXPECT_EQ(first.size(), cv::Size(frame.width(), frame.height()));
  cv::imwrite("captured_frame.png", first);
  int compared = 0;
  EXPECT_EQ(mismatches(first, {frame.left, frame.top}, clientOrigin(window), options, &compared), 0);
  // All 640 * 360 = 230400 client pixels were compared, so the zero above can't come from a frame
  // that missed the client area.
  EXPECT_EQ(compared, options.width * options.height);
  // Only a lower limit is checked: a frame may come late on a busy machine, but not earlier than
  // the 50 ms delay less the allowed jitter.
  for (double gap : frames.gapsMs()) EXPECT_GE(gap, kDelayMs - capture_test::kCycleJitterMs);

  PatternWindowOptions cover;
  cover.title = "cover";
  cover.x = 400, cover.y = 250, cover.width = 500, cover.height = 300, cover.seed = 99;
  auto covering = openWindow(cover);
  const size_t before = frames.count();
  // The first of these frames may have been under way when the count was read; the second began
  // with the cover up.
  ASSERT_TRUE(frames.waitForCount(before + 2, 5000));
  const cv::Mat covered = frames.last();
  cv::imwrite("captured_frame_covered.png", covered);
  // The target has not moved, so the frame rectangle read earlier still applies.
  EXPECT_EQ(mismatches(covered, {frame.left, frame.top}, clientOrigin(window), options), 0);
  source.stop();
  source.stopWindowStateMonitor();
}

// Takes one window through minimising, restoring and closing. Each step waits for its report
// before the next begins, so the final list shows both the order and that no report came twice.
TEST_F(X11CaptureTest, MinimiseRestoreAndCloseAreReportedOnceEach) {
  PatternWindowOptions options;
  options.title = "state target";
  auto target = openWindow(options);
  const NativeWindow window = target->window();
  DesktopDuplicationSource source(nullptr, [window] { return window; });
  FrameRecorder frames(source, okEvent(30));
  StateRecorder states(source);
  ASSERT_TRUE(source.selectTargetWindow(0));
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));

  run("xdotool windowminimize " + std::to_string(window));
  ASSERT_TRUE(waitFor([&] { return states.countOf("minimized") == 1; }, 5000));
  const size_t minimised = frames.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // One cycle may have been under way when the window was minimised, so a single late frame is
  // accepted.
  EXPECT_LE(frames.count(), minimised + 1);

  // Activating a minimised window makes the window manager map it again.
  run("xdotool windowactivate " + std::to_string(window));
  ASSERT_TRUE(waitFor([&] { return states.countOf("restored") == 1; }, 5000));
  // One more frame could be the late one allowed above, so two are needed to prove that frames
  // flow again.
  EXPECT_TRUE(frames.waitForCount(minimised + 2, 5000));

  ::testing::internal::CaptureStderr();
  target->close();
  ASSERT_TRUE(waitFor([&] { return states.countOf("closed") == 1; }, 5000));
  // Leaves time for a repeated report; the log and the state list below must each hold the closing
  // just once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[捕获] 目标窗口已销毁\n");
  EXPECT_EQ(states.states(), (std::vector<std::string>{"minimized", "restored", "closed"}));
  // A destroyed target can't be captured again, so starting must fail rather than wait for frames.
  EXPECT_FALSE(source.start());
  source.stop();
}

// Without a window manager's frame the window sits exactly where it was asked to be, so all
// positions here are fixed numbers.
TEST_F(X11CaptureTest, WindowHalfOffScreenIsCroppedAndWhollyOffGivesNoFrame) {
  PatternWindowOptions options;
  options.title = "edge target";
  options.overrideRedirect = true;  // the window manager would pull it back on screen
  options.x = -200, options.y = 100, options.width = 400, options.height = 300, options.seed = 3;
  auto target = openWindow(options);
  const NativeWindow window = target->window();
  DesktopDuplicationSource source(nullptr, [window] { return window; });
  FrameRecorder frames(source, okEvent(20));
  ASSERT_TRUE(source.selectTargetWindow(0));
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  const cv::Mat cropped = frames.frame(0);
  // The window spans x = -200 to 200 and only the part from 0 on is on screen, which leaves 200 of
  // its 400 columns and all 300 rows.
  EXPECT_EQ(cropped.size(), cv::Size(200, 300));
  int compared = 0;
  // The cropped frame starts at the screen edge, (0, 100), while the client area starts at (-200,
  // 100); the difference makes the comparison begin at pattern column 200.
  EXPECT_EQ(mismatches(cropped, {0, 100}, {-200, 100}, options, &compared), 0);
  EXPECT_EQ(compared, 200 * 300);

  // Now the window spans x = -1000 to -600, with no pixel left on screen.
  ASSERT_TRUE(target->move(-1000, 100));
  expectNoNewFrames(frames, 200);
  source.stop();
  source.stopWindowStateMonitor();
}

// Takes a screenshot first and a frame afterwards, both with another window partly on top, and
// expects the same size and the same uncovered pattern from both.
TEST_F(X11CaptureTest, ScreenshotIsTheWindowAloneWithTheFramesSize) {
  PatternWindowOptions options;
  options.title = "screenshot target";
  options.x = 150, options.y = 120, options.width = 480, options.height = 270, options.seed = 11;
  auto target = openWindow(options);
  const NativeWindow window = target->window();
  PatternWindowOptions cover;
  cover.title = "screenshot cover";
  cover.x = 300, cover.y = 200, cover.width = 300, cover.height = 200, cover.seed = 12;
  auto covering = openWindow(cover);

  DesktopDuplicationSource source(nullptr, [window] { return window; });
  FrameRecorder frames(source, std::nullopt);
  ASSERT_TRUE(source.selectTargetWindow(0));
  ::testing::internal::CaptureStderr();
  // Taken before start, while no capture is running. The log checked below names the window
  // rendering as the source, so the picture did not come from the desktop fallback.
  const std::vector<uint8_t> png = source.captureScreenshotPng();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(png.empty());
  const cv::Mat picture = cv::imdecode(png, cv::IMREAD_COLOR);
  cv::imwrite("screenshot.png", picture);
  const ScreenRect frame = frameOf(window);
  EXPECT_EQ(log, "[截图] PrintWindow " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                     " png=" + std::to_string(png.size()) + "B\n");
  EXPECT_EQ(mismatches(picture, {frame.left, frame.top}, clientOrigin(window), options), 0);

  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  source.stop();
  source.stopWindowStateMonitor();
  EXPECT_EQ(frames.frame(0).size(), picture.size());
  // Redirected while covered, the window still arrives as it looks on its own.
  EXPECT_EQ(mismatches(frames.frame(0), {frame.left, frame.top}, clientOrigin(window), options), 0);
}

// Xlib's own handler ends the process on any error; on our connections errors are
// trapped and reported instead.
TEST_F(X11CaptureTest, ErrorsOnVanishedWindowsAreTrappedNotFatal) {
  // The checks rely on no client of the server owning this id.
  constexpr Window kNoSuchWindow = 0x3fffffff;
  // Registration belongs to this test alone and is undone before TearDown closes the connection.
  registerTrappedDisplay(display_);
  {
    X11ErrorTrap trap(display_);
    XMoveWindow(display_, kNoSuchWindow, 10, 10);
    // Xlib sends requests later and errors come back later still. Syncing inside the trap makes
    // the server's answer arrive while the trap is there to receive it.
    EXPECT_EQ(trap.sync(), BadWindow);
  }
  // Outside a trap the error is dropped.
  XMoveWindow(display_, kNoSuchWindow, 10, 10);
  // Forces the error to arrive now, while the display is still registered, so that a fatal handler
  // would end the process here.
  XSync(display_, False);
  unregisterTrappedDisplay(display_);
  // The display is no longer registered, yet looking up a vanished window must still come back
  // with plain "not there" results.
  const X11WindowState state = readWindowState(display_, kNoSuchWindow);
  EXPECT_FALSE(state.exists);
  EXPECT_FALSE(state.frame);
  EXPECT_EQ(topLevelAncestor(display_, kNoSuchWindow), kNoWindow);
}

}  // namespace
