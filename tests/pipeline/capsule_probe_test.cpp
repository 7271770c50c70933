// The turn-prompt capsule probe on drawn button rows: colours clients use, frames
// from 1280 x 720 to 2560 x 1440, separate and touching buttons, and the boundary
// values of its rectangle, scale, size and border rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/box_overlap.h"
#include "pipeline/capsule_probe.h"
#include "pipeline/capsule_shape.h"
#include "support/synthetic_text.h"

namespace {

using tallyrig::intersectionOverUnion;
using tallyrig::PixelRect;
using tallyrig::config::NormRect;
using tallyrig::config::TurnPromptConfig;
using tallyrig::pipeline::capsuleAnalysisScale;
using tallyrig::pipeline::CapsuleCandidate;
using tallyrig::pipeline::capsuleLimitsFor;
using tallyrig::pipeline::CapsuleProbeResult;
using tallyrig::pipeline::CapsuleShape;
using tallyrig::pipeline::channelMedian;
using tallyrig::pipeline::checkCapsuleShape;
using tallyrig::pipeline::ellipseKernel;
using tallyrig::pipeline::probeCapsules;
using namespace tallyrig::testing;

// Covers 20 to 80 % of the width and 50 to 70 % of the height. A three-button row with gaps takes
// about 31 % of the width around the centre, so it stays well clear of the borders.
constexpr NormRect kPromptRect{0.2, 0.5, 0.6, 0.2};

TurnPromptConfig settingsWith(NormRect roi) {
  TurnPromptConfig settings;
  settings.roi = roi;
  return settings;
}

const Button kPass{"不出", kButtonGrey};
const Button kHint{"提示", kButtonBlue};
const Button kPlay{"出牌", kButtonOrange};
const Button kReady{"准备", kButtonGreen};

// A button row centred at 62 % of the frame's height, buttons sized after the frame
// width as clients scale them.
struct DrawnRow {
  SyntheticFrame frame;
  std::vector<ButtonBox> boxes;
};

// Sizes use integer division. Three buttons at 1920 x 1080 with a gap of 38 are 172 x 80 each, the
// row is 3 * 172 + 2 * 38 = 592 wide, and it starts at x = 960 - 296 = 664 and y = 669 - 40 = 629.
// A gap of 0 makes the buttons touch.
DrawnRow drawnRow(int width, int height, const std::vector<Button>& buttons, int gap) {
  DrawnRow row{SyntheticFrame(width, height, kBackdropDark), {}};
  const int buttonWidth = width * 9 / 100;
  const int buttonHeight = width * 42 / 1000;
  const int count = static_cast<int>(buttons.size());
  const int rowWidth = count * buttonWidth + (count - 1) * gap;
  row.boxes = drawButtonRow(row.frame, width / 2 - rowWidth / 2, height * 62 / 100 - buttonHeight / 2, buttonWidth,
                            buttonHeight, gap, buttons);
  return row;
}

double overlapOf(const CapsuleCandidate& candidate, const ButtonBox& box) {
  return intersectionOverUnion(PixelRect{candidate.x, candidate.y, candidate.w, candidate.h},
                               PixelRect{box.x, box.y, box.w, box.h});
}

// Each drawn button is covered by one candidate that fits it closely.
void expectEachButtonFound(const CapsuleProbeResult& result, const std::vector<ButtonBox>& boxes) {
  // Exactly one match per button catches both a missed button and a duplicate. Candidates that fit
  // no button go unnoticed here, so callers check the candidate count first.
  for (const ButtonBox& box : boxes) {
    int matches = 0;
    for (const CapsuleCandidate& candidate : result.candidates) matches += overlapOf(candidate, box) >= 0.85 ? 1 : 0;
    EXPECT_EQ(matches, 1) << "button at x " << box.x;
  }
}

TEST(CapsulePixelLimits, FollowTheFrameWidth) {
  struct Case {
    int width;
    int minWidth, maxWidth, minHeight, maxHeight;
  };
  // Limits are frame fractions rounded to whole pixels: 134 of 1920 and 90 of 1280 are both about
  // 0.07. At width 10 the fractions nearly vanish, and the expected values show that a minimum
  // stays at 1 or more and the maximum stays above it.
  for (const Case& c : {Case{1920, 134, 230, 58, 106}, Case{1280, 90, 154, 38, 70}, Case{10, 1, 2, 1, 2}}) {
    const auto limits = capsuleLimitsFor(c.width, TurnPromptConfig{});
    EXPECT_EQ(limits.minWidthPx, c.minWidth) << c.width;
    EXPECT_EQ(limits.maxWidthPx, c.maxWidth) << c.width;
    EXPECT_EQ(limits.minHeightPx, c.minHeight) << c.width;
    EXPECT_EQ(limits.maxHeightPx, c.maxHeight) << c.width;
  }
}

TEST(CapsuleAnalysisScale, ReducesToAbout378PixelsWhileTheRectangleKeepsThreePixels) {
  struct Case {
    int width, height;
    PixelRect searched;
    int scale;
  };
  // The expected scale is the frame width divided by 378, rounded down, but no more than a third
  // of the rectangle's shorter side and at least 1. Width 755 gives 1 and 756 gives 2. At 1920 the
  // width allows 5, yet a rectangle 12 pixels wide allows 12 / 3 = 4, one of 8 allows 2 and one of
  // 5 allows 1.
  for (const Case& c : {Case{1920, 1080, {0, 0, 400, 120}, 5}, Case{640, 360, {0, 0, 400, 120}, 1},
                        Case{755, 400, {0, 0, 400, 120}, 1}, Case{756, 400, {0, 0, 400, 120}, 2},
                        Case{2560, 1440, {0, 0, 1000, 300}, 6}, Case{1920, 1080, {0, 0, 12, 40}, 4},
                        Case{1920, 1080, {0, 0, 8, 40}, 2}, Case{1920, 1080, {0, 0, 5, 40}, 1}}) {
    EXPECT_EQ(capsuleAnalysisScale(c.width, c.height, c.searched), c.scale)
        << c.width << "x" << c.height << " rect " << c.searched.width << "x" << c.searched.height;
  }
}

TEST(CapsuleProbe, FindsEachButtonOfARowAtEveryFrameSize) {
  struct Case {
    int width, height;
    std::vector<Button> buttons;
  };
  const std::vector<Case> cases = {
      {1280, 720, {kPass, kHint, kPlay}}, {1920, 1080, {kPass, kHint, kPlay}}, {2560, 1440, {kPass, kHint, kPlay}},
      {1280, 720, {kReady, kPlay, kHint}}, {2560, 1440, {kReady}},           {1920, 1080, {kPlay}},
      {1280, 720, {kPass}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                 std::to_string(c.buttons.size()) + " buttons");
    // The gap grows with the frame: 25, 38 and 51 pixels for the three widths, so the buttons stay
    // separate blobs at each size.
    const DrawnRow row = drawnRow(c.width, c.height, c.buttons, c.width / 50);
    const CapsuleProbeResult result = probeCapsules(row.frame.input(), settingsWith(kPromptRect));
    EXPECT_TRUE(result.present);
    EXPECT_EQ(result.reason, "present");
    EXPECT_EQ(result.source, "roi");
    EXPECT_FALSE(result.roiTight);
    // The count must match before the boxes are compared, since the comparison ignores surplus
    // candidates.
    ASSERT_EQ(result.candidates.size(), c.buttons.size());
    expectEachButtonFound(result, row.boxes);
    for (size_t i = 0; i < result.candidates.size(); ++i) {
      const CapsuleCandidate& candidate = result.candidates[i];
      EXPECT_EQ(candidate.kind, "color");
      // A solid button found by colour has a thickness of about half; a candidate found by its
      // outline is expected to have 0.
      EXPECT_NEAR(candidate.thickness, 0.5, 0.02);
      EXPECT_DOUBLE_EQ(candidate.score, 0.6 * candidate.fill + 0.4 * candidate.thickness);
      // Candidates come largest first, and equal areas are allowed in either order.
      if (i > 0) {
        EXPECT_GE(result.candidates[i - 1].area, candidate.area);
      }
    }
  }
}

TEST(CapsuleProbe, TwoTouchingButtonsAreCutAtTheirSeam) {
  for (const int width : {1280, 1920, 2560}) {
    SCOPED_TRACE(width);
    // With a gap of 0 the pair forms one blob. At 1920 it is 344 pixels wide, over the limit of
    // 230, while each half of 172 fits between 134 and 230. The frame height is set to 16:9.
    const DrawnRow row = drawnRow(width, width * 9 / 16, {kHint, kPlay}, 0);
    const CapsuleProbeResult result = probeCapsules(row.frame.input(), settingsWith(kPromptRect));
    ASSERT_EQ(result.candidates.size(), 2U);
    expectEachButtonFound(result, row.boxes);
  }
}

// One edge seam cuts a blob in two at most: the blob of all three buttons (unlike
// the backdrop) stays whole and too wide, while the saturated blob of the two
// coloured buttons, without the grey one, is cut in two.
TEST(CapsuleProbe, ThreeTouchingButtonsYieldOnlyTheTwoColouredOnes) {
  // Each button is 172 pixels wide. Cutting the 516-pixel blob once would still leave a part of
  // 344, over the limit of 230, whereas the coloured pair of 344 splits into two parts that fit.
  const DrawnRow row = drawnRow(1920, 1080, {kPass, kHint, kPlay}, 0);
  const CapsuleProbeResult result = probeCapsules(row.frame.input(), settingsWith(kPromptRect));
  ASSERT_EQ(result.candidates.size(), 2U);
  expectEachButtonFound(result, {row.boxes[1], row.boxes[2]});
}

TEST(CapsuleProbe, AButtonFoundByColourAndByOutlineIsListedOnceAsColour) {
  const DrawnRow row = drawnRow(1920, 1080, {kPlay}, 0);
  const CapsuleProbeResult both = probeCapsules(row.frame.input(), settingsWith(kPromptRect));
  ASSERT_EQ(both.candidates.size(), 1U);
  EXPECT_EQ(both.candidates[0].kind, "color");

  // With the colour search blinded the outline alone finds it.
  TurnPromptConfig outlinesOnly = settingsWith(kPromptRect);
  // Both ways of finding a blob by colour must be closed, the difference from the backdrop through
  // deltaE and the saturated pixels through satMin and valMin. Otherwise the candidate would come
  // back as colour and hide the outline result.
  outlinesOnly.deltaE = 1000.0;
  outlinesOnly.satMin = 1.0;
  outlinesOnly.valMin = 1.0;
  const CapsuleProbeResult edges = probeCapsules(row.frame.input(), outlinesOnly);
  ASSERT_EQ(edges.candidates.size(), 1U);
  EXPECT_EQ(edges.candidates[0].kind, "edge");
  EXPECT_EQ(edges.candidates[0].thickness, 0.0);
  EXPECT_GE(overlapOf(edges.candidates[0], row.boxes[0]), 0.85);
  // A 172 x 80 shape with half-circle ends covers about 0.90 of its box, so the accepted range
  // brackets a complete capsule and excludes a full rectangle.
  EXPECT_GE(edges.candidates[0].fill, 0.7);
  EXPECT_LE(edges.candidates[0].fill, 0.93);
}

TEST(CapsuleProbe, AnEmptyRectangleHasNoCandidate) {
  const SyntheticFrame frame(1280, 720, kBackdropDark);
  const CapsuleProbeResult result = probeCapsules(frame.input(), settingsWith(kPromptRect));
  EXPECT_FALSE(result.present);
  // The search did run, which sets this reason apart from "disabled" and "degenerate", where no
  // usable rectangle or image was given.
  EXPECT_EQ(result.reason, "no_candidate");
  EXPECT_TRUE(result.candidates.empty());
}

TEST(CapsuleProbe, NineButtonsKeepTheEightLargest) {
  SyntheticFrame frame(1920, 1080, kBackdropDark);
  int x = 60;
  for (int i = 0; i < 9; ++i) {
    // Widths run from 150 to 190 at height 70, all inside the 1920-pixel limits, so size rules
    // reject none of them and the cap of eight alone decides. The last button ends at x = 1830,
    // inside the frame.
    const int width = 150 + 5 * i;
    frame.fillCapsule(x, 600, width, 70, i % 2 == 0 ? kButtonOrange : kButtonBlue);
    x += width + 30;
  }
  const CapsuleProbeResult result = probeCapsules(frame.input(), settingsWith({0.0, 0.5, 1.0, 0.2}));
  ASSERT_EQ(result.candidates.size(), 8U);
  // The smallest button spans x from 60 to 210 and the next starts at 240, so any candidate
  // starting beyond 210 is not the smallest.
  for (const CapsuleCandidate& candidate : result.candidates) EXPECT_GT(candidate.x, 60 + 150) << "smallest kept";
}

TEST(CapsuleProbe, RectangleChoiceAndUnusableInput) {
  const DrawnRow row = drawnRow(640, 360, {kPlay}, 0);
  const tallyrig::FrameInput frame = row.frame.input();

  TurnPromptConfig none;
  // Zero width makes the rectangle unusable, and no fallback is set here, so nothing is searched
  // and both source and rectangle stay empty.
  none.roi = {0.5, 0.5, 0.0, 0.2};
  CapsuleProbeResult result = probeCapsules(frame, none);
  EXPECT_EQ(result.reason, "disabled");
  EXPECT_EQ(result.source, "");
  EXPECT_EQ(result.roi.width, 0);

  TurnPromptConfig fallback;
  // The main rectangle is left at its default, so the result must come from the fallback and say
  // so in its source.
  fallback.fallbackRoi = kPromptRect;
  result = probeCapsules(frame, fallback);
  EXPECT_EQ(result.source, "roi_fallback");
  EXPECT_EQ(result.candidates.size(), 1U);

  // 0.5 .. 0.5001 of 640 pixels is one pixel column.
  result = probeCapsules(frame, settingsWith({0.5, 0.5, 0.0001, 0.2}));
  // Unlike the disabled case, a rectangle was configured and is merely too thin to analyse, so the
  // result still reports its source and pixel position.
  EXPECT_EQ(result.reason, "degenerate");
  EXPECT_EQ(result.source, "roi");
  EXPECT_EQ(result.roi.x, 320);
  EXPECT_EQ(result.roi.width, 1);
  EXPECT_EQ(result.roi.height, 72);

  tallyrig::FrameInput shortRows = frame;
  // Rows hold four bytes per pixel, so this stride is one byte short of a full row: 2559 instead
  // of 2560. Rows would overlap, and the probe has to refuse the frame.
  shortRows.rowStride = 4 * frame.width - 1;
  EXPECT_EQ(probeCapsules(shortRows, settingsWith(kPromptRect)).reason, "degenerate");
  tallyrig::FrameInput noPixels = frame;
  // The size and stride remain valid, so the null pointer alone must lead to the refusal.
  noPixels.pixels = nullptr;
  EXPECT_EQ(probeCapsules(noPixels, settingsWith(kPromptRect)).reason, "degenerate");
}

// A rectangle reaching the last row of a frame whose buffer ends right after that
// row's pixels: every image step must stay within the rows' pixels.
TEST(CapsuleProbe, ReadsNoFurtherThanTheLastRowsPixels) {
  for (const int width : {640, 1920}) {
    const int height = width * 9 / 16;
    // The stride carries 12 bytes of padding per row, 2572 bytes at width 640, which the last row
    // lacks. Code that assumes height * stride readable bytes would run past the buffer.
    SyntheticFrame frame = SyntheticFrame::tight(width, height, 4 * width + 12, kBackdropDark);
    const int w = width * 9 / 100;
    const int h = width * 42 / 1000;
    // The button ends width / 40 above the bottom, 16 or 48 pixels, so the backdrop still
    // surrounds it on all sides.
    frame.fillCapsule(width / 2 - w / 2, height - h - width / 40, w, h, kButtonOrange);
    const CapsuleProbeResult result = probeCapsules(frame.input(), settingsWith({0.2, 0.8, 0.6, 0.2}));
    // Confirms that the search really includes the last row; otherwise the test would not touch
    // the buffer's end.
    EXPECT_EQ(result.roi.y + result.roi.height, height) << width;
    EXPECT_EQ(result.candidates.size(), 1U) << width;
  }
}

TEST(CapsuleProbe, MarginGrowsTheSearchInsideTheFrame) {
  const SyntheticFrame frame(1280, 720, kBackdropDark);
  // In pixels this is 0 .. 640 by 360 .. 504. The margin of 10 moves the right edge to 650, the
  // top to 350 and the bottom to 514, while the left edge is held at 0, giving 650 x 164.
  TurnPromptConfig settings = settingsWith({0.0, 0.5, 0.5, 0.2});
  settings.roiMarginPx = 10;
  const CapsuleProbeResult result = probeCapsules(frame.input(), settings);
  EXPECT_EQ(result.roi.x, 0);
  EXPECT_EQ(result.roi.y, 350);
  EXPECT_EQ(result.roi.width, 650);
  EXPECT_EQ(result.roi.height, 164);
}

// On a 640-pixel frame the probe works at full resolution, so the candidate's box is
// the drawn one and the border distance is exact.
TEST(CapsuleProbe, ACandidateCloserThanTheMarginToTheBorderMarksTheRectangleTight) {
  // The configured rectangle is 128 .. 512 wide (0.2 .. 0.8 of 640).
  struct Case {
    int insideRightEdge;
    bool tight;
  };
  // The border rule switches between 11 and 12 pixels: a distance of 11 is tight and 12 is not.
  for (const Case& c : {Case{5, true}, Case{11, true}, Case{12, false}, Case{30, false}}) {
    SyntheticFrame frame(640, 360, kBackdropDark);
    // Rows 210 .. 238 leave 30 pixels above and 14 below within the rectangle's 180 .. 252, and
    // the left side is far away, so the right edge alone decides tightness.
    frame.fillCapsule(512 - c.insideRightEdge - 60, 210, 60, 28, kButtonOrange);
    const CapsuleProbeResult result = probeCapsules(frame.input(), settingsWith(kPromptRect));
    ASSERT_EQ(result.candidates.size(), 1U) << c.insideRightEdge;
    EXPECT_EQ(result.candidates[0].x + result.candidates[0].w, 512 - c.insideRightEdge);
    EXPECT_EQ(result.roiTight, c.tight) << c.insideRightEdge;
  }
}

// Masks of 1920-pixel frames: capsules 134 .. 230 wide and 58 .. 106 tall pass.
TEST(CapsuleShapeCheck, PassesFilledCapsulesOnly) {
  const auto limits = capsuleLimitsFor(1920, TurnPromptConfig{});
  // The capsule sits at (10, 10) with a border of background around it, which is why the boxes
  // below start there.
  const auto capsuleMask = [](int w, int h) {
    cv::Mat mask(h + 20, w + 20, CV_8U, cv::Scalar(0));
    const int r = h / 2;
    cv::rectangle(mask, cv::Rect(10 + r, 10, w - 2 * r, h), cv::Scalar(255), cv::FILLED);
    cv::circle(mask, cv::Point(10 + r, 10 + r), r, cv::Scalar(255), cv::FILLED);
    // The extra -1 puts the circle's rightmost pixel on the last column of the box: for width 170
    // the centre is 144, and 144 + 35 = 179.
    cv::circle(mask, cv::Point(10 + w - r - 1, 10 + r), r, cv::Scalar(255), cv::FILLED);
    return mask;
  };
  struct Case {
    const char* name;
    cv::Mat mask;
    cv::Rect box;
    int scale;
    bool passes;
  };
  cv::Mat outline = capsuleMask(170, 70);
  cv::Mat inner = capsuleMask(150, 50);
  // The inner mask has its own offset of 10, so its capsule lands at (20, 20) and clears the
  // middle, leaving a ring 10 pixels thick. The ring covers about a third of the box.
  outline(cv::Rect(10, 10, 150 + 20, 50 + 20)).setTo(0, inner(cv::Rect(0, 0, 170, 70)));
  cv::Mat sparse(90, 190, CV_8U, cv::Scalar(0));
  sparse(cv::Rect(10, 10, 170, 30)).setTo(255);  // a bar over 30 / 70 of the box
  // Most cases break one rule. For the aspect case, 140 and 90 are within the size limits but 140
  // / 90 is about 1.56. The scaled cases multiply the box back to frame pixels: 34 x 14 becomes
  // 170 x 70 at scale 5 but 102 x 42 at scale 3, below the minimum. The box at x = 100 would reach
  // column 270 of a mask 190 wide.
  const std::vector<Case> cases = {
      {"filled", capsuleMask(170, 70), {10, 10, 170, 70}, 1, true},
      {"too narrow", capsuleMask(130, 70), {10, 10, 130, 70}, 1, false},
      {"too wide", capsuleMask(240, 70), {10, 10, 240, 70}, 1, false},
      {"aspect below 1.7", capsuleMask(140, 90), {10, 10, 140, 90}, 1, false},
      {"scaled into range", capsuleMask(34, 14), {10, 10, 34, 14}, 5, true},
      {"scaled too small", capsuleMask(34, 14), {10, 10, 34, 14}, 3, false},
      {"outside the mask", capsuleMask(170, 70), {100, 10, 170, 70}, 1, false},
      {"outline only", outline, {10, 10, 170, 70}, 1, false},
      {"fill below 0.45", sparse, {10, 10, 170, 70}, 1, false},
  };
  for (const Case& c : cases) {
    CapsuleShape shape;
    EXPECT_EQ(checkCapsuleShape(c.mask, c.box, TurnPromptConfig{}, c.scale, limits, &shape), c.passes) << c.name;
  }
  CapsuleShape sparseShape;
  // The table above already shows that this check fails, so the result is ignored. What matters is
  // that the fill is written even then: 30 of 70 rows, about 0.43.
  checkCapsuleShape(sparse, {10, 10, 170, 70}, TurnPromptConfig{}, 1, limits, &sparseShape);
  EXPECT_NEAR(sparseShape.fill, 30.0 / 70.0, 1e-9);
}

TEST(CapsuleProbeHelpers, MedianTakesTheUpperMiddleAndKernelsAreCentredEllipses) {
  EXPECT_EQ(channelMedian(cv::Mat()), 0.0);
  // Sorted, this is 1, 2, 3, 4; with an even count the upper of the two middle values is taken,
  // not their mean of 2.5.
  EXPECT_EQ(channelMedian((cv::Mat_<uint8_t>(1, 4) << 4, 1, 3, 2)), 3.0);
  EXPECT_EQ(channelMedian((cv::Mat_<uint8_t>(1, 5) << 9, 1, 3, 2, 7)), 3.0);
  const cv::Mat picture = (cv::Mat_<uint8_t>(3, 3) << 9, 9, 9, 1, 5, 9, 2, 6, 9);
  EXPECT_EQ(channelMedian(picture(cv::Rect(0, 1, 2, 2))), 5.0);  // 1, 5, 2, 6: a view, not continuous
  EXPECT_TRUE(ellipseKernel(0).empty());
  const cv::Mat kernel = ellipseKernel(5);
  ASSERT_EQ(kernel.size(), cv::Size(5, 5));
  // A set centre with a clear corner tells an ellipse from a full square.
  EXPECT_EQ(kernel.at<uint8_t>(2, 2), 1);
  EXPECT_EQ(kernel.at<uint8_t>(0, 0), 0);
}

}  // namespace
