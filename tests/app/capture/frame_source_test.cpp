#include <gtest/gtest.h>

#include <memory>

#include "app/capture/capture_test_support.h"
#include "app/capture/fake_capture_desktop.h"
#include "capture/bgra_to_bgr.h"
#include "capture/desktop_duplication_source.h"

namespace {

using capture_test::FrameRecorder;
using capture_test::okEvent;
using capture_test::StateRecorder;
using capture_test::waitFor;
using capture_test::kCycleJitterMs;

constexpr NativeWindow kGameWindow = 42;

struct SourceFixture : ::testing::Test {
  std::shared_ptr<FakeCaptureDesktop> desktop = std::make_shared<FakeCaptureDesktop>();
  NativeWindow pickResult = kGameWindow;
  DesktopDuplicationSource source{desktop, [this] { return pickResult; }};

  bool selectQuietly() {
    ::testing::internal::CaptureStderr();
    const bool selected = source.selectTargetWindow(0);
    ::testing::internal::GetCapturedStderr();
    return selected;
  }
};

TEST_F(SourceFixture, StartRefusesBeforeAnySelection) {
  EXPECT_FALSE(source.start());
  source.stop();  // nothing to stop
  EXPECT_EQ(source.targetWindow(), kNoWindow);
}

struct SelectionCase {
  const char* name;
  NativeWindow picked;
  bool deviceFails;
  bool duplicationFails;
  bool selected;
  const char* log;
  NativeWindow target;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public SourceFixture, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, ReportsTheOutcomeAndStartFollowsIt) {
  const SelectionCase& c = GetParam();
  pickResult = c.picked;
  desktop->setDeviceFails(c.deviceFails);
  desktop->setDuplicationFails(c.duplicationFails);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(source.selectTargetWindow(0), c.selected);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
  EXPECT_EQ(source.targetWindow(), c.target);
  EXPECT_EQ(source.start(), c.selected);
  source.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(
        SelectionCase{"picked", kGameWindow, false, false, true, "", kGameWindow},
        SelectionCase{"cancelled", kNoWindow, false, false, false, "[选窗] 已取消\n", kNoWindow},
        SelectionCase{"no_device", kGameWindow, true, false, false, "[捕获] D3D11 设备创建失败\n", kGameWindow},
        SelectionCase{"no_duplication", kGameWindow, false, true, false,
                      "[捕获] DuplicateOutput 失败（目标窗口所在显示器不支持）\n", kGameWindow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceFixture, DeliversTheWindowBoxAsNewBgrPictures) {
  FrameRecorder frames(source, okEvent(10));
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  EXPECT_TRUE(source.start());  // already running: nothing new starts
  ASSERT_TRUE(frames.waitForCount(3, 5000));
  source.stop();
  source.stop();
  const cv::Mat frame = frames.frame(0);
  EXPECT_EQ(frame.type(), CV_8UC3);
  EXPECT_TRUE(frame.isContinuous());
  const cv::Mat expected = desktop->desktopBgr({100, 100, 500, 400});
  EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0.0);
}

// A release left over from the previous run must not start a second chain of captures
// beside the one that start begins.
TEST_F(SourceFixture, RestartKeepsOneFrameInFlight) {
  constexpr int kDelayMs = 50;
  FrameRecorder frames(source, okEvent(kDelayMs));
  ASSERT_TRUE(selectQuietly());
  for (int run = 0; run < 5; ++run) {
    ASSERT_TRUE(source.start());
    ASSERT_TRUE(frames.waitForCount(frames.count() + 2, 5000));
    source.stop();
    source.onFrameProcessed(okEvent(kDelayMs));  // a late answer after stop
  }
  const size_t before = frames.count();
  ASSERT_TRUE(source.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  source.stop();
  EXPECT_LE(frames.count() - before, 500 / kDelayMs + 2) << "two captures ran side by side";
}

TEST_F(SourceFixture, CaptureStartsAreSpacedByTheRequestedDelay) {
  constexpr int kDelayMs = 40;
  FrameRecorder frames(source, okEvent(kDelayMs));
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(8, 10000));
  source.stop();
  const auto gaps = frames.gapsMs();
  for (double gap : gaps) EXPECT_GE(gap, kDelayMs - kCycleJitterMs) << "a capture came early";
  EXPECT_LE(capture_test::median(gaps), kDelayMs + 30);
}

TEST_F(SourceFixture, FailedFrameWaitsTheDefaultInterval) {
  engine_events::FrameProcessedEvent failed;  // ok false, whatever delay it carries
  failed.nextFrameDelayMs = 1;
  FrameRecorder frames(source, failed);
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(3, 5000));
  source.stop();
  for (double gap : frames.gapsMs()) EXPECT_GE(gap, DesktopDuplicationSource::defaultIntervalMs - kCycleJitterMs);
}

TEST_F(SourceFixture, CallbackThatNeverAcknowledgesHaltsCapture) {
  FrameRecorder frames(source, std::nullopt);
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(frames.count(), 1u);
  source.stop();
}

struct CropCase {
  const char* name;
  ScreenRect frame;
  cv::Size expected;  // empty: no frame at all
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class CropTest : public SourceFixture, public ::testing::WithParamInterface<CropCase> {};

TEST_P(CropTest, FrameIsTheWindowCutToItsMonitor) {
  const CropCase& c = GetParam();
  desktop->setFrame(c.frame);
  FrameRecorder frames(source, okEvent(10));
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  if (c.expected.empty()) {
    // Attempts go on at the default interval and give nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    source.stop();
    EXPECT_EQ(frames.count(), 0u);
    EXPECT_EQ(desktop->acquireCount(), 0);
    return;
  }
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  source.stop();
  EXPECT_EQ(frames.frame(0).size(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CropTest,
                         ::testing::Values(CropCase{"inside", {100, 100, 500, 400}, {400, 300}},
                                           CropCase{"half_off_left", {-200, 100, 200, 400}, {200, 300}},
                                           CropCase{"half_off_bottom", {100, 900, 500, 1200}, {400, 180}},
                                           CropCase{"wholly_off", {-900, 100, -500, 400}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceFixture, MinimisedWindowGivesNoFramesAndIsReportedOnceEachWay) {
  FrameRecorder frames(source, okEvent(10));
  StateRecorder states(source);
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  desktop->setMinimized(true);
  ASSERT_TRUE(waitFor([&] { return states.countOf("minimized") == 1; }, 3000));
  const size_t whileMinimised = frames.count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(frames.count(), whileMinimised + 1);  // at most one cycle was already under way
  desktop->setMinimized(false);
  ASSERT_TRUE(waitFor([&] { return states.countOf("restored") == 1; }, 3000));
  EXPECT_TRUE(frames.waitForCount(whileMinimised + 3, 5000));
  source.stop();
  source.stopWindowStateMonitor();
  EXPECT_EQ(states.states(), (std::vector<std::string>{"minimized", "restored"}));
}

TEST_F(SourceFixture, DestroyedTargetEndsCaptureReportsClosedOnceAndStartRefuses) {
  FrameRecorder frames(source, okEvent(10));
  StateRecorder states(source);
  int closedCallbacks = 0;
  source.setTargetClosedCallback([&] { ++closedCallbacks; });
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  ::testing::internal::CaptureStderr();
  desktop->destroyWindow();
  ASSERT_TRUE(waitFor([&] { return states.countOf("closed") == 1; }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[捕获] 目标窗口已销毁\n");
  EXPECT_EQ(closedCallbacks, 1);
  EXPECT_EQ(states.states(), std::vector<std::string>{"closed"});
  // Capture has ended: start must not claim it runs.
  EXPECT_FALSE(source.start());
  source.stop();
}

TEST_F(SourceFixture, LostAccessWithRebuildResumes) {
  FrameRecorder frames(source, okEvent(10));
  ASSERT_TRUE(selectQuietly());
  desktop->scriptAcquire({AcquireStatus::accessLost});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(2, 5000));
  source.stop();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[捕获] ACCESS_LOST，重建 Duplication\n");
  EXPECT_EQ(desktop->duplicateCount(), 2);
}

TEST_F(SourceFixture, FailedRebuildIsReportedOnceAndRetriedUntilItWorks) {
  FrameRecorder frames(source, okEvent(10));
  ASSERT_TRUE(selectQuietly());
  desktop->scriptAcquire({AcquireStatus::accessLost});
  desktop->setDuplicationFails(true);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(waitFor([&] { return desktop->duplicateCount() >= 4; }, 3000)) << "rebuild not retried";
  EXPECT_EQ(frames.count(), 0u);
  desktop->setDuplicationFails(false);
  ASSERT_TRUE(frames.waitForCount(1, 3000));
  source.stop();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[捕获] ACCESS_LOST，重建 Duplication\n[捕获] 重建 Duplication 失败，稍后重试\n");
}

TEST_F(SourceFixture, WindowMovedToAnotherMonitorIsCroppedAgainstTheNewOne) {
  FrameRecorder frames(source, okEvent(10));
  ASSERT_TRUE(selectQuietly());
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  desktop->setFrame({2100, 200, 2500, 500});  // wholly on the second monitor
  const size_t before = frames.count();
  ASSERT_TRUE(frames.waitForCount(before + 3, 5000)) << "still cropped against the first monitor";
  source.stop();
  const cv::Mat last = frames.last();
  EXPECT_EQ(last.size(), cv::Size(400, 300));
  EXPECT_EQ(cv::norm(last, desktop->desktopBgr({2100, 200, 2500, 500}), cv::NORM_INF), 0.0);
}

TEST(BgraToBgr, KeepsTheFirstThreeBytesAndRefusesBadShapes) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0};
  const cv::Mat picture = bgraToBgrMat(pixels, 10, 2, 2);
  ASSERT_EQ(picture.size(), cv::Size(2, 2));
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(5, 6, 7));
  EXPECT_EQ(picture.at<cv::Vec3b>(1, 0), cv::Vec3b(9, 10, 11));
  EXPECT_TRUE(bgraToBgrMat(nullptr, 8, 2, 1).empty());
  EXPECT_TRUE(bgraToBgrMat(pixels, 7, 2, 1).empty());
  EXPECT_TRUE(bgraToBgrMat(pixels, 8, 0, 1).empty());
}

}  // namespace
