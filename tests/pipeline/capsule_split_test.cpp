// Cutting merged capsule blobs: empty-column gaps first, one edge seam otherwise,
// with the Part's band, threshold, gap-width and segment rules at their boundaries.
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "pipeline/capsule_shape.h"
#include "pipeline/capsule_split.h"

namespace {

using tallyrig::config::TurnPromptConfig;
using tallyrig::pipeline::CapsuleLimits;
using tallyrig::pipeline::capsuleLimitsFor;
using tallyrig::pipeline::HorizontalEdgeMap;
using tallyrig::pipeline::splitMergedCapsules;

// Limits of a 1920-pixel frame: 134 .. 230 wide, 58 .. 106 tall.
const CapsuleLimits kLimits = capsuleLimitsFor(1920, TurnPromptConfig{});

// A mask with one blob at (10, 10) made of filled column runs, and a flat grey
// picture of the same size (no edges) unless a test draws some.
struct Blob {
  explicit Blob(int width, int height = 60)
      : mask(height + 20, width + 20, CV_8U, cv::Scalar(0)),
        grey(height + 20, width + 20, CV_8U, cv::Scalar(128)),
        box(10, 10, width, height) {}

  void fill(int fromColumn, int toColumn) {
    mask(cv::Rect(box.x + fromColumn, box.y, toColumn - fromColumn, box.height)).setTo(255);
  }
  // Columns [from, to) keep only `pixels` foreground pixels inside the middle band.
  void thin(int fromColumn, int toColumn, int pixels) {
    const int bandTop = static_cast<int>(box.height * 0.25);
    cv::Mat columns = mask(cv::Rect(box.x + fromColumn, box.y, toColumn - fromColumn, box.height));
    columns.setTo(0);
    columns.rowRange(bandTop, bandTop + pixels).setTo(255);
  }
  void darkLine(int column) { grey.col(box.x + column).setTo(20); }

  std::vector<cv::Rect> split(const TurnPromptConfig& settings = TurnPromptConfig{}) {
    return splitMergedCapsules(mask, box, settings, kLimits, edges);
  }

  cv::Mat mask;
  cv::Mat grey;
  cv::Rect box;
  HorizontalEdgeMap edges{grey};
};

std::vector<int> widthsOf(const std::vector<cv::Rect>& boxes) {
  std::vector<int> widths;
  for (const cv::Rect& box : boxes) widths.push_back(box.width);
  return widths;
}

TEST(CapsuleSplit, ThreeCapsulesWithClearGapsComeBackAsThreeWithoutTheEdgeMap) {
  Blob blob(470);
  blob.fill(0, 150);
  blob.fill(160, 310);
  blob.fill(320, 470);
  const std::vector<cv::Rect> boxes = blob.split();
  ASSERT_EQ(boxes.size(), 3U);
  EXPECT_EQ(boxes[0], cv::Rect(10, 10, 150, 60));
  EXPECT_EQ(boxes[1], cv::Rect(170, 10, 150, 60));
  EXPECT_EQ(boxes[2], cv::Rect(330, 10, 150, 60));
  EXPECT_FALSE(blob.edges.computed());
}

// Height 60: the band is rows 15 .. 44 and t = 10, so a column with 10 foreground
// pixels in the band is empty and one with 11 is not.
TEST(CapsuleSplit, GapColumnsHoldAtMostTheThresholdInTheMiddleBand) {
  struct Case {
    int bandPixels;
    size_t boxes;
  };
  for (const Case& c : {Case{0, 2}, Case{10, 2}, Case{11, 1}}) {
    Blob blob(310);
    blob.fill(0, 310);
    blob.thin(150, 160, c.bandPixels);
    EXPECT_EQ(blob.split().size(), c.boxes) << c.bandPixels << " pixels";
  }
}

TEST(CapsuleSplit, GapsNarrowerThanSplitGapPxAreIgnored) {
  struct Case {
    int gapWidth;
    size_t boxes;
  };
  for (const Case& c : {Case{4, 1}, Case{5, 2}}) {
    Blob blob(300 + c.gapWidth);
    blob.fill(0, 150);
    blob.fill(150 + c.gapWidth, 300 + c.gapWidth);
    EXPECT_EQ(blob.split().size(), c.boxes) << c.gapWidth << " columns";
  }
}

// A gap starting at most minWidthPx (134) columns from where the segment starts does
// not end the segment, which then reaches across it.
TEST(CapsuleSplit, AGapTooCloseToTheSegmentStartIsSpanned) {
  struct Case {
    int gapStart;
    std::vector<int> widths;
  };
  for (const Case& c : {Case{134, {300, 150}}, Case{135, {135, 155, 150}}}) {
    Blob blob(460);
    blob.fill(0, 460);
    blob.thin(c.gapStart, c.gapStart + 10, 0);
    blob.thin(300, 310, 0);
    EXPECT_EQ(widthsOf(blob.split()), c.widths) << "gap at " << c.gapStart;
  }
}

TEST(CapsuleSplit, WithoutGapsOrEdgesTheBlobComesBackUnchanged) {
  Blob blob(340);
  blob.fill(0, 340);
  const std::vector<cv::Rect> boxes = blob.split();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0], blob.box);
  EXPECT_TRUE(blob.edges.computed());
}

TEST(CapsuleSplit, AVerticalEdgeCutsTwoTouchingCapsules) {
  Blob blob(340, 70);
  blob.fill(0, 340);
  blob.darkLine(170);
  const std::vector<cv::Rect> boxes = blob.split();
  ASSERT_EQ(boxes.size(), 2U);
  EXPECT_NEAR(boxes[0].width, 170, 4);
  EXPECT_EQ(boxes[0].x, blob.box.x);
  EXPECT_EQ(boxes[1].x, boxes[0].x + boxes[0].width);
  EXPECT_EQ(boxes[0].width + boxes[1].width, 340);
}

// Two seams, three capsules: the first seam whose halves both pass wins and the
// right half keeps two capsules.
TEST(CapsuleSplit, TheEdgeSeamNeverGivesMoreThanTwo) {
  TurnPromptConfig wide;
  wide.maxW = 0.3;  // room for a half of two capsules
  const CapsuleLimits wideLimits = capsuleLimitsFor(1920, wide);
  Blob blob(510, 80);
  blob.fill(0, 510);
  blob.darkLine(170);
  blob.darkLine(340);
  const std::vector<cv::Rect> boxes = splitMergedCapsules(blob.mask, blob.box, wide, wideLimits, blob.edges);
  ASSERT_EQ(boxes.size(), 2U);
  EXPECT_NEAR(boxes[0].width, 170, 4);
}

TEST(CapsuleSplit, ASeamWhoseHalvesFailTheShapeTestLeavesTheBlob) {
  Blob blob(340, 70);
  blob.fill(0, 340);
  blob.darkLine(100);  // the left half would be narrower than 134 columns
  EXPECT_EQ(blob.split().size(), 1U);
}

TEST(CapsuleSplit, ABlobNarrowerThanFiveColumnsHasNoPeaks) {
  Blob blob(4);
  blob.fill(0, 4);
  blob.darkLine(2);
  const std::vector<cv::Rect> boxes = blob.split();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0], blob.box);
}

}  // namespace
