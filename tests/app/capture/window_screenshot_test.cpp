/*
 * Checks what captureScreenshotPng gives for a chosen window, against a fake desktop. The fixture
 * selects the target once; a test then sets the fake's rendering, desktop picture or acquire
 * results, takes a screenshot with stderr captured, and compares picture and log together. The
 * window's own rendering is tried first, and an empty or black one gives way to desktop
 * duplication, with at most four acquires. A separate table test pins down isBlackFrame.
 */
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgcodecs.hpp>

#include "app/capture/capture_test_support.h"
#include "app/capture/fake_capture_desktop.h"
#include "capture/desktop_duplication_source.h"

namespace {

constexpr NativeWindow kGameWindow = 42;

// A picture whose mean over the three channels is exactly `tenths` / 10 of one level:
// one channel of a share of the pixels set to 1.
cv::Mat pictureWithMean(double mean) {
  cv::Mat picture(10, 30, CV_8UC3, cv::Scalar::all(0));
  // The picture has 10 * 30 * 3 = 900 bytes, so 0.99 sets 891 of them and 1.0 sets all 900. The
  // mean must not exceed 1.0, or the loop would write past the end.
  const int ones = static_cast<int>(mean * picture.total() * 3 + 0.5);
  // A freshly allocated Mat is continuous, so the pointer to row 0 reaches every row.
  uint8_t* bytes = picture.ptr<uint8_t>(0);
  for (int i = 0; i < ones; ++i) bytes[i] = 1;
  return picture;
}

struct BlackCase {
  const char* name;
  cv::Mat picture;
  bool black;
};

TEST(IsBlackFrame, MeanBelowOneIsBlack) {
  // The last case has one channel at 3 and two at 0: the mean over the channels is exactly 1.0,
  // which no longer counts as black.
  const BlackCase cases[] = {
      {"empty", cv::Mat(), true},
      {"all_zero", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), true},
      {"mean_0_99", pictureWithMean(0.99), true},
      {"mean_1_0", pictureWithMean(1.0), false},
      {"one_bright_channel", cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 3)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isBlackFrame(c.picture), c.black) << c.name;
}

struct ScreenshotFixture : ::testing::Test {
  std::shared_ptr<FakeCaptureDesktop> desktop = std::make_shared<FakeCaptureDesktop>();
  DesktopDuplicationSource source{desktop, [] { return kGameWindow; }};

  // Selecting the target may log too; that output is captured and thrown away here, because the
  // tests compare the whole log of the screenshot alone.
  void SetUp() override {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(source.selectTargetWindow(0));
    ::testing::internal::GetCapturedStderr();
  }

  // Returns the PNG bytes with everything written to stderr during the call. Google Test allows
  // one stderr capture at a time, so a caller must not have one open.
  std::pair<std::vector<uint8_t>, std::string> screenshot() {
    ::testing::internal::CaptureStderr();
    auto png = source.captureScreenshotPng();
    return {std::move(png), ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(ScreenshotFixture, WindowRenderingIsEncodedAsPng) {
  cv::Mat rendered(300, 400, CV_8UC3);
  cv::randu(rendered, cv::Scalar::all(0), cv::Scalar::all(255));
  desktop->setRendered(rendered);
  const auto [png, log] = screenshot();
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(log, "[截图] PrintWindow 400x300 png=" + std::to_string(png.size()) + "B\n");
  const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_COLOR);
  // PNG is lossless, so the largest difference of any channel must be exactly 0.
  EXPECT_EQ(cv::norm(decoded, rendered, cv::NORM_INF), 0.0);
}

TEST_F(ScreenshotFixture, BlackOrEmptyRenderingFallsBackToTheDuplication) {
  for (const cv::Mat& rendered : {cv::Mat(), cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(0))}) {
    desktop->setRendered(rendered);
    const auto [png, log] = screenshot();
    ASSERT_FALSE(png.empty());
    const std::string why = rendered.empty() ? "（空）" : "（黑屏）";
    EXPECT_EQ(log, "[截图] PrintWindow 不可用" + why + "，回退 DXGI 桌面复制\n[截图] DXGI 400x300 png=" +
                       std::to_string(png.size()) + "B\n");
    const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_COLOR);
    // The window lies at (100, 100) to (500, 400), so the fallback must be that 400x300 cut-out of
    // the desktop, not the whole screen.
    EXPECT_EQ(cv::norm(decoded, desktop->desktopBgr({100, 100, 500, 400}), cv::NORM_INF), 0.0);
  }
}

TEST_F(ScreenshotFixture, BlackEverywhereGivesNothing) {
  desktop->setRendered(cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(0)));
  desktop->fillDesktop(cv::Scalar(0, 0, 0, 255));
  const auto [png, log] = screenshot();
  EXPECT_TRUE(png.empty());
  EXPECT_EQ(log, "[截图] PrintWindow 不可用（黑屏），回退 DXGI 桌面复制\n[截图] 未获得有效画面（空/黑屏）\n");
  EXPECT_EQ(desktop->acquireCount(), 4);  // four tries, each black
}

TEST_F(ScreenshotFixture, DuplicationWithoutNewFramesGivesNothingAfterFourTries) {
  // No rendering is set in this test, so the log gives the reason as empty, not black.
  desktop->scriptAcquire({AcquireStatus::timeout, AcquireStatus::timeout, AcquireStatus::timeout,
                          AcquireStatus::timeout});
  const auto [png, log] = screenshot();
  EXPECT_TRUE(png.empty());
  EXPECT_EQ(desktop->acquireCount(), 4);
  EXPECT_EQ(log, "[截图] PrintWindow 不可用（空），回退 DXGI 桌面复制\n[截图] 未获得有效画面（空/黑屏）\n");
}

TEST_F(ScreenshotFixture, MinimisedOrHiddenTargetGivesNothingSilently) {
  desktop->setMinimized(true);
  auto [png, log] = screenshot();
  EXPECT_TRUE(png.empty());
  EXPECT_EQ(log, "");
  WindowCaptureState hidden = desktop->window();
  // Minimised is cleared again so that invisibility alone has to stop the second screenshot.
  hidden.minimized = false;
  hidden.visible = false;
  desktop->setWindow(hidden);
  std::tie(png, log) = screenshot();
  EXPECT_TRUE(png.empty());
  EXPECT_EQ(log, "");
}

TEST_F(ScreenshotFixture, WhileCapturingOnlyTheWindowRenderingIsTried) {
  capture_test::FrameRecorder frames(source, std::nullopt);  // holds capture after one frame
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  // Read after the first frame has arrived, so the acquires of the running capture are already
  // counted and a further one could only come from the screenshot.
  const int acquiresBefore = desktop->acquireCount();
  const auto [png, log] = screenshot();
  source.stop();
  EXPECT_TRUE(png.empty());
  EXPECT_EQ(desktop->acquireCount(), acquiresBefore);
  EXPECT_EQ(log, "[截图] PrintWindow 不可用（空），回退 DXGI 桌面复制\n[截图] 未获得有效画面（空/黑屏）\n");
}

// The page picks its layout by the screenshot's aspect ratio, so the screenshot must
// cover exactly what the frames cover.
TEST_F(ScreenshotFixture, ScreenshotCoversTheSameRectangleAsTheFrames) {
  desktop->setFrame({-150, 700, 250, 1300});  // off the left and the bottom edge
  // Rows come first: 380 = 1080 - 700 high and 250 wide, the part of the window that is on screen.
  // Level 90 is bright enough for the rendering to be accepted.
  desktop->setRendered(cv::Mat(380, 250, CV_8UC3, cv::Scalar::all(90)));
  screenshot();
  ASSERT_TRUE(desktop->lastRenderArea());
  EXPECT_EQ(*desktop->lastRenderArea(), (ScreenRect{0, 700, 250, 1080}));

  capture_test::FrameRecorder frames(source, std::nullopt);
  ASSERT_TRUE(source.start());
  ASSERT_TRUE(frames.waitForCount(1, 5000));
  source.stop();
  EXPECT_EQ(frames.frame(0).size(), cv::Size(250, 380));
}

}  // namespace
