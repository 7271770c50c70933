/*
 * Checks the colour test that tells the joker labels D and X apart, on painted images whose answer
 * is known in advance. joker_reclassifier takes one box as fractions of the image, averages the
 * redness of its darkest fifth and answers D above 23, X otherwise, or nothing if the box or image
 * is unusable. reclassifyJokers applies this to a detection list, rewrites label and class id in
 * place and, if given a report, records each outcome; there, non-finite bounds become an error
 * entry instead of an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "recognition/postprocess/joker_check.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::postprocess::CardDetection;
using tallyrig::postprocess::joker_reclassifier;
using tallyrig::postprocess::JokerReport;
using tallyrig::postprocess::reclassifyJokers;
using tallyrig::FrameInput;

using tallyrig::testing::Rgb;
using tallyrig::testing::SyntheticFrame;

const Rgb kWhite{255, 255, 255};
const Rgb kRed{200, 30, 30};    // redness 170
const Rgb kBlack{30, 30, 30};   // redness 0
// Both in luminance bin 56, redness 23 and 24.
const Rgb kRedness23{73, 50, 50};
// Redness is red less the larger of green and blue: 74 - max(50, 48) = 24. Blue is 48 because with
// the usual weights 0.299, 0.587 and 0.114 the luminance is then 56.95, still in bin 56, while a
// blue of 50 would give 57.2.
const Rgb kRedness24{74, 50, 48};

// A tightly packed picture whose every pixel paint(x, y) gives.
SyntheticFrame painted(int width, int height, const std::function<Rgb(int, int)>& paint) {
  SyntheticFrame frame = SyntheticFrame::tight(width, height);
  frame.paint(paint);
  return frame;
}

SyntheticFrame uniform(Rgb c, int side = 100) {
  return painted(side, side, [c](int, int) { return c; });
}

// Class id 26 goes with "D" and 27 with every other label, even one that is no joker. The default
// box covers the whole image.
CardDetection joker(const char* label, float x = 0.0f, float y = 0.0f, float w = 1.0f, float h = 1.0f) {
  CardDetection d;
  d.label = label;
  // Wrapped in a string because == on two char pointers would compare addresses, not text.
  d.classId = std::string(label) == "D" ? 26 : 27;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  return d;
}

TEST(JokerReclassifier, RednessThreshold) {
  // 120 px square: inner box 18..102, 42 sample rows; the upper 21 and the lower 21
  // sit in one luminance bin with redness 23 and 24, so the darkest fifth averages 23.5.
  const SyntheticFrame half = painted(120, 120, [](int, int y) { return y < 60 ? kRedness23 : kRedness24; });
  struct Case {
    const char* what;
    SyntheticFrame image;
    const char* label;
    double score;
  };
  // The limit is strict: 23.0 is still X and an average of 23.5 is already D, so the score must
  // not be cut to a whole number before the comparison.
  const Case cases[] = {
      {"grey figure", uniform(kBlack), "X", 0.0},
      {"redness 23 exactly", uniform(kRedness23), "X", 23.0},
      {"redness 23.5", half, "D", 23.5},
      {"redness 24", uniform(kRedness24), "D", 24.0},
      {"red figure", uniform(kRed), "D", 170.0},
  };
  for (const auto& c : cases) {
    const auto verdict = joker_reclassifier(c.image.input(), 0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_TRUE(verdict.has_value()) << c.what;
    EXPECT_EQ(verdict->label, c.label) << c.what;
    EXPECT_DOUBLE_EQ(verdict->score, c.score) << c.what;
  }
}

TEST(JokerReclassifier, OnlyTheDarkestFifthCounts) {
  // A black figure on a pink card face: the face is very red but light; the figure,
  // a quarter of the samples, decides.
  const Rgb pink{255, 180, 180};
  const SyntheticFrame blackOnPink = painted(100, 100, [&](int x, int) { return x < 40 ? kBlack : pink; });
  auto verdict = joker_reclassifier(blackOnPink.input(), 0, 0, 1, 1);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->label, "X");
  EXPECT_DOUBLE_EQ(verdict->score, 0.0);

  // Red takes a larger share of the box than the fifth that counts, so no white pixel, with
  // redness 0, lowers the average of 170.
  const SyntheticFrame redOnWhite = painted(100, 100, [](int x, int) { return x < 40 ? kRed : kWhite; });
  verdict = joker_reclassifier(redOnWhite.input(), 0, 0, 1, 1);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->label, "D");
  EXPECT_DOUBLE_EQ(verdict->score, 170.0);

  // The smallest box, 4 x 4, has 16 samples, so its 3 darkest decide.
  const SyntheticFrame tiny = painted(4, 4, [](int x, int y) { return y == 0 && x < 3 ? kRed : kWhite; });
  verdict = joker_reclassifier(tiny.input(), 0, 0, 1, 1);
  ASSERT_TRUE(verdict);
  // 16 / 5 is cut to 3. A fourth sample would be white and pull the score down to 3 x 170 / 4 =
  // 127.5.
  EXPECT_DOUBLE_EQ(verdict->score, 170.0);
}

TEST(JokerReclassifier, BoxesThatGiveNoVerdict) {
  const SyntheticFrame image = uniform(kRed);
  struct Case {
    const char* what;
    float x, y, w, h;
  };
  // Fewer than 4 pixels on either side is too few: 0.03 x 100 = 3. The -1e30 row matters because
  // converting a float outside int's range is undefined, so such a bound has to be clamped first.
  const Case cases[] = {
      {"3 x 100 pixels", 0.10f, 0.0f, 0.03f, 1.0f},
      {"100 x 3 pixels", 0.0f, 0.5f, 1.0f, 0.03f},
      {"zero size", 0.5f, 0.5f, 0.0f, 0.0f},
      {"negative size", 0.5f, 0.5f, -0.2f, -0.2f},
      {"right of the image", 1.5f, 0.0f, 0.5f, 1.0f},
      {"far left of the image", -1e30f, 0.0f, 0.5f, 1.0f},
  };
  for (const auto& c : cases) EXPECT_FALSE(joker_reclassifier(image.input(), c.x, c.y, c.w, c.h)) << c.what;

  FrameInput broken = image.input();
  broken.rowStride = 4 * broken.width - 1;
  EXPECT_FALSE(joker_reclassifier(broken, 0, 0, 1, 1));
  broken = image.input();
  broken.pixels = nullptr;
  EXPECT_FALSE(joker_reclassifier(broken, 0, 0, 1, 1));
  // An unusable image wins over non-finite bounds.
  EXPECT_FALSE(joker_reclassifier(broken, std::nanf(""), 0, 1, 1));
}

TEST(JokerReclassifier, BoxPartlyOutsideIsClampedToTheImage) {
  // Left half red, right half white: a box hanging off the left edge sees only red,
  // one hanging off the right edge only white.
  const SyntheticFrame image = painted(100, 100, [](int x, int) { return x < 50 ? kRed : kWhite; });
  // Before clamping, x runs from -50 to 50 and y from -50 to 150, which leaves 0..50 by 0..100.
  auto verdict = joker_reclassifier(image.input(), -0.5f, -0.5f, 1.0f, 2.0f);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->label, "D");
  verdict = joker_reclassifier(image.input(), 0.6f, 0.0f, 1e30f, 1.0f);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->label, "X");
}

TEST(JokerReclassifier, NonFiniteBoundsThrow) {
  const SyntheticFrame image = uniform(kRed);
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (float bad : values) {
    for (int which = 0; which < 4; ++which) {
      float b[4] = {0, 0, 1, 1};
      b[which] = bad;
      // EXPECT_THROW would check only the type; catching by hand checks the message too.
      try {
        joker_reclassifier(image.input(), b[0], b[1], b[2], b[3]);
        ADD_FAILURE() << "no exception for bound " << which;
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "joker_reclassifier: non-finite bounds");
      }
    }
  }
}

TEST(ReclassifyJokers, CorrectsLabelsAndReports) {
  // Left half red, right half black: boxes on either half.
  const SyntheticFrame image = painted(200, 100, [](int x, int) { return x < 100 ? kRed : kBlack; });
  std::vector<CardDetection> detections = {
      joker("X", 0.0f, 0.0f, 0.5f, 1.0f),      // red: X -> D
      joker("D", 0.5f, 0.0f, 0.5f, 1.0f),      // black: D -> X
      joker("D", 0.0f, 0.0f, 0.5f, 1.0f),      // red: stays D
      joker("x", 0.5f, 0.0f, 0.5f, 1.0f),      // not a joker label: skipped
      joker("DX", 0.5f, 0.0f, 0.5f, 1.0f),     // skipped
      joker("X", 0.1f, 0.1f, 0.01f, 0.5f),     // 2 px wide: no verdict
      joker("D", std::nanf(""), 0.0f, 0.5f, 1.0f),  // error
  };
  // A class id that joker() never gives, so a write to this skipped entry would show.
  detections[3].classId = 5;
  JokerReport report;
  reclassifyJokers(image.input(), detections, &report);

  const char* labels[] = {"D", "X", "D", "x", "DX", "X", "D"};
  const int classes[] = {26, 27, 26, 5, 27, 27, 26};
  for (size_t i = 0; i < detections.size(); ++i) {
    EXPECT_EQ(detections[i].label, labels[i]) << i;
    EXPECT_EQ(detections[i].classId, classes[i]) << i;
  }
  // The five examined entries split into 2 corrected, 1 unchanged, 1 without a verdict and 1
  // error; "x" and "DX" are not counted at all.
  EXPECT_EQ(report.examined, 5);
  EXPECT_EQ(report.correctedFromX, 1);
  EXPECT_EQ(report.correctedFromD, 1);
  EXPECT_EQ(report.unchanged, 1);
  EXPECT_EQ(report.invalidRoi, 1);
  EXPECT_EQ(report.errors, 1);
  EXPECT_EQ(report.nearThreshold, 0);
  ASSERT_TRUE(report.minThresholdDistance);
  EXPECT_DOUBLE_EQ(*report.minThresholdDistance, 23.0);  // the black box: |0 - 23|
  // The report keeps the exception's type name, not its message.
  EXPECT_EQ(report.lastError, "std::invalid_argument");

  // Skipped detections leave no record, so the indexes shift: corrections[3] belongs to
  // detections[5] and corrections[4] to detections[6].
  ASSERT_EQ(report.corrections.size(), 5u);
  struct Expected {
    const char* original;
    const char* label;
    const char* status;
    bool hasScore;
  };
  const Expected expected[] = {{"X", "D", "corrected", true},
                               {"D", "X", "corrected", true},
                               {"D", "D", "unchanged", true},
                               {"X", "X", "fallback_invalid_roi", false},
                               {"D", "D", "fallback_error", false}};
  for (size_t i = 0; i < 5; ++i) {
    const auto& r = report.corrections[i];
    EXPECT_EQ(r.originalLabel, expected[i].original) << i;
    EXPECT_EQ(r.label, expected[i].label) << i;
    EXPECT_EQ(r.status, expected[i].status) << i;
    // Score and distance exist only where a verdict was reached; for the first red box they are
    // 170 and |170 - 23| = 147.
    EXPECT_EQ(r.score.has_value(), expected[i].hasScore) << i;
    EXPECT_EQ(r.thresholdDistance.has_value(), expected[i].hasScore) << i;
  }
  EXPECT_DOUBLE_EQ(*report.corrections[0].score, 170.0);
  EXPECT_DOUBLE_EQ(*report.corrections[0].thresholdDistance, 147.0);
  EXPECT_FLOAT_EQ(report.corrections[1].x, 0.5f);
  EXPECT_EQ(report.corrections[4].error, "std::invalid_argument");
  EXPECT_FALSE(report.corrections[3].error);
}

TEST(ReclassifyJokers, NearThresholdAndNoReport) {
  const SyntheticFrame image = painted(120, 120, [](int, int y) { return y < 60 ? kRedness23 : kRedness24; });
  std::vector<CardDetection> detections = {joker("X")};
  JokerReport report;
  reclassifyJokers(image.input(), detections, &report);
  EXPECT_EQ(detections[0].label, "D");
  EXPECT_EQ(detections[0].classId, 26);
  // A score of 23.5 lies 0.5 from the threshold and counts as near; the distance of 23 in the test
  // above does not.
  EXPECT_EQ(report.nearThreshold, 1);
  EXPECT_DOUBLE_EQ(*report.minThresholdDistance, 0.5);

  detections = {joker("D")};
  const SyntheticFrame black = uniform(kBlack);
  // The report is optional: labels and class ids are corrected without it.
  reclassifyJokers(black.input(), detections, nullptr);
  EXPECT_EQ(detections[0].label, "X");
  EXPECT_EQ(detections[0].classId, 27);
}

}  // namespace
