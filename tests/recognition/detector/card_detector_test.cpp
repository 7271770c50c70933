/*
 * Runs CardDetector from frame to detections with fixture models that recognise coloured blocks.
 * The tests cover the unloaded state, the choice of session with its fallback to LegacyFull,
 * letterboxing, rejected input, output reuse and unloading. Detections carry centres as fractions
 * of the model canvas, so the tests multiply by the canvas size before comparing pixels. The
 * routeKind of a result tells which session was chosen, even when no model ran or nothing was
 * found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/detector/card_detector.h"
#include "recognition/detector/card_labels.h"
#include "recognition/detector/embedded_model_routes.h"
#include "recognition/detector/fixture_model.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::detector::CardDetector;
using tallyrig::detector::cardLabelOf;
using tallyrig::detector::DetectorParams;
using tallyrig::detector::DetectorResult;
using tallyrig::detector::DetectorTrace;
using tallyrig::detector::ModelRoute;
using tallyrig::detector::ModelRouteKind;
using tallyrig::testing::Rgb;
using tallyrig::testing::SyntheticFrame;

// Compares all six parameters, so a test that changes some of them also proves that the others
// kept their values.
void expectParams(const DetectorParams& p, float conf, float iou, int32_t max, int32_t threads, float eps,
                  int32_t maxMs) {
  EXPECT_FLOAT_EQ(p.confThreshold, conf);
  EXPECT_FLOAT_EQ(p.nmsIouThreshold, iou);
  EXPECT_EQ(p.maxDetections, max);
  EXPECT_EQ(p.numThreads, threads);
  EXPECT_FLOAT_EQ(p.inputReuseEps, eps);
  EXPECT_EQ(p.inputReuseMaxMs, maxMs);
}

TEST(CardDetector, DefaultParameters) {
  CardDetector detector;
  expectParams(detector.params(), 0.5f, 0.1f, 100, 0, 0.005f, 500);
  CardDetector moved = std::move(detector);
  expectParams(detector.params(), 0.5f, 0.1f, 100, 0, 0.005f, 500);  // NOLINT: a moved-from detector has no state
  // The factory must give the same defaults as the constructor.
  expectParams(CardDetector::create()->params(), 0.5f, 0.1f, 100, 0, 0.005f, 500);
}

TEST(CardDetector, UnloadedDetectorAnswersEmptyResultAndFillsTraceThresholds) {
  CardDetector detector;
  SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  DetectorTrace trace;
  // A left-over entry, to show that detect clears the trace even when it has no model to run.
  trace.candidates.push_back({});
  const DetectorResult result = detector.detect(frame.input(), ModelRouteKind::Packed320, &trace);
  EXPECT_EQ(result.routeKind, ModelRouteKind::LegacyFull);
  EXPECT_TRUE(result.detections.empty());
  // Scale 1 with a zero destination width is the letterbox of a result for which none was
  // computed.
  EXPECT_EQ(result.letterbox.scale, 1.0f);
  EXPECT_EQ(result.letterbox.dstWidth, 0);
  EXPECT_TRUE(trace.candidates.empty());
  EXPECT_FLOAT_EQ(trace.confThreshold, 0.5f);
  EXPECT_EQ(trace.maxDetections, 100);
}

// GoogleTest builds a new fixture object for each test, so loaded sessions and remembered outputs
// do not leak from one test to the next. If the load in SetUp fails, the fatal assertion keeps the
// test body from running.
class LoadedDetector : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(detector_.loadRoutes(tallyrig::test::fixtureModelRoutes(), DetectorParams{}, &error)) << error;
  }
  CardDetector detector_;
};

TEST_F(LoadedDetector, FindsColouredBlocksWithTheirClass) {
  struct Case {
    ModelRouteKind route;
    int32_t frameW, frameH;
    Rgb colour;
    const char* label;
  };
  const Case cases[] = {
      {ModelRouteKind::Packed320, 320, 320, {255, 0, 0}, "RA"},
      {ModelRouteKind::Packed640, 640, 640, {0, 255, 0}, "BA"},
      {ModelRouteKind::FullFallback, 1280, 640, {0, 0, 255}, "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The frame has the size of the route's input, so scale is 1 and there is no padding; canvas
    // fractions times the frame size are then frame pixels.
    SyntheticFrame frame = SyntheticFrame::tight(c.frameW, c.frameH);
    frame.fillRect(64, 128, 32, 32, c.colour);  // covers whole cells of every stride
    DetectorTrace trace;
    const DetectorResult result = detector_.detect(frame.input(100), c.route, &trace);
    EXPECT_EQ(result.routeKind, c.route);
    ASSERT_FALSE(result.detections.empty());
    for (const auto& d : result.detections) {
      EXPECT_STREQ(cardLabelOf(d.classId), c.label);
      EXPECT_GT(d.score, 0.99f);
      // On the 640 x 640 route, for example, cx must lie between 0.1 and 0.15 and cy between 0.2
      // and 0.25, which keeps the centre inside the block.
      EXPECT_GE(d.cx * c.frameW, 64.0f);
      EXPECT_LE(d.cx * c.frameW, 96.0f);
      EXPECT_GE(d.cy * c.frameH, 128.0f);
      EXPECT_LE(d.cy * c.frameH, 160.0f);
    }
    EXPECT_EQ(trace.kept.size(), result.detections.size());
    // The block spans several cells whose boxes overlap, so suppression must have removed at least
    // one of them.
    EXPECT_FALSE(trace.suppressed.empty());
  }
}

TEST_F(LoadedDetector, BlackFrameGivesNoDetections) {
  SyntheticFrame frame = SyntheticFrame::tight(1280, 720);
  const DetectorResult result = detector_.detect(frame.input(100), ModelRouteKind::Packed640, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::Packed640);
  EXPECT_TRUE(result.detections.empty());
  // 1280 x 720 is halved to 640 x 360, and the 280 canvas rows left over are split into 140 above
  // and 140 below.
  EXPECT_FLOAT_EQ(result.letterbox.scale, 0.5f);
  EXPECT_EQ(result.letterbox.padTop, 140);
}

TEST_F(LoadedDetector, DetectionOnALetterboxedFrameComesBackInCanvasFractions) {
  SyntheticFrame frame = SyntheticFrame::tight(1280, 720);
  frame.fillRect(0, 0, 128, 128, {255, 0, 0});  // canvas pixels 0..64 x 140..204
  const DetectorResult result = detector_.detect(frame.input(100), ModelRouteKind::Packed640, nullptr);
  ASSERT_FALSE(result.detections.empty());
  for (const auto& d : result.detections) {
    EXPECT_EQ(d.classId, 0);
    EXPECT_LE(d.cx * 640, 64.0f);
    // This bound tells canvas from frame fractions: a centre at frame row 64 would be 64 / 720,
    // about 0.089, and times 640 that gives 57, well short of 140.
    EXPECT_GE(d.cy * 640, 140.0f);
    EXPECT_LE(d.cy * 640, 204.0f);
  }
}

TEST_F(LoadedDetector, NarrowRowStrideRunsNoModel) {
  SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  tallyrig::FrameInput view = frame.input(100);
  // 1279 bytes, one less than a row of 320 pixels at 4 bytes each. The session is still chosen, so
  // the result names Packed320, but the input is refused before the model runs.
  view.rowStride = 4 * view.width - 1;
  const DetectorResult result = detector_.detect(view, ModelRouteKind::Packed320, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::Packed320);
  EXPECT_TRUE(result.detections.empty());
  EXPECT_EQ(result.inputDiff, 0.0);
  EXPECT_FALSE(result.outputReused);
}

TEST_F(LoadedDetector, KindWithoutSessionAndNoLegacySessionRunsNothing) {
  SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  // A block the models would find, so an empty result means that no model ran and not that the
  // frame was black.
  frame.fillRect(0, 0, 32, 32, {255, 0, 0});
  const DetectorResult result = detector_.detect(frame.input(100), ModelRouteKind::LegacyFull, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::LegacyFull);
  EXPECT_TRUE(result.detections.empty());
}

TEST(CardDetector, KindWithoutSessionFallsBackToLegacyFull) {
  // A 320 x 320 fixture model registered as LegacyFull. The request below is for Packed640, so a
  // destination width of 320 proves that the letterbox follows the session actually used and not
  // the requested kind.
  ModelRoute legacy = tallyrig::test::fixtureModelRoute(ModelRouteKind::Packed320, 320, 320);
  legacy.kind = ModelRouteKind::LegacyFull;
  CardDetector detector;
  std::string error;
  ASSERT_TRUE(detector.loadRoutes({legacy}, DetectorParams{}, &error)) << error;
  SyntheticFrame frame = SyntheticFrame::tight(640, 640);
  frame.fillRect(256, 256, 64, 64, {255, 0, 0});
  const DetectorResult result = detector.detect(frame.input(100), ModelRouteKind::Packed640, nullptr);
  EXPECT_EQ(result.routeKind, ModelRouteKind::LegacyFull);
  EXPECT_EQ(result.letterbox.dstWidth, 320);
  EXPECT_FALSE(result.detections.empty());
}

TEST_F(LoadedDetector, ReusesOutputOfUnchangedFramesAndSetInputReuseSwitchesItOff) {
  SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  frame.fillRect(64, 64, 32, 32, {255, 0, 0});
  std::vector<bool> reused;
  // The first frame has nothing to compare with, and the second identical one still runs the
  // model; reuse begins with the third. It comes 133 after the first, within the default
  // inputReuseMaxMs of 500.
  for (int64_t t : {100, 166, 233}) reused.push_back(detector_.detect(frame.input(t), ModelRouteKind::Packed320, nullptr).outputReused);
  EXPECT_EQ(reused, (std::vector<bool>{false, false, true}));

  detector_.setInputReuse(0.0f, 0);
  expectParams(detector_.params(), 0.5f, 0.1f, 100, 0, 0.0f, 0);
  // The picture is still unchanged and only 67 later, so reuse is ruled out by the new settings
  // alone. Finding the block again shows that the model really ran.
  const DetectorResult after = detector_.detect(frame.input(300), ModelRouteKind::Packed320, nullptr);
  EXPECT_FALSE(after.outputReused);
  EXPECT_FALSE(after.detections.empty());
}

TEST_F(LoadedDetector, ClearUnloads) {
  detector_.clear();
  SyntheticFrame frame = SyntheticFrame::tight(320, 320);
  // A detector that still had its sessions would answer Packed320 here.
  EXPECT_EQ(detector_.detect(frame.input(100), ModelRouteKind::Packed320, nullptr).routeKind,
            ModelRouteKind::LegacyFull);
}

}  // namespace
