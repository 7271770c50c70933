/*
 * Feeds hand-made model outputs to decodeDetections and checks the detections and the trace it
 * returns. Tests describe an output as a list of Position values, which outputOf lays out as the
 * 32-row tensor and shapeOf gives its shape. The cases follow the decoder's steps: pick the best
 * class, apply the score threshold, turn the box into clipped fractions, sort by score, suppress
 * overlaps and cut to the maximum. The order of those steps matters to the results, so a change in
 * one of them shows up in several cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "recognition/detector/detector_output_decoder.h"

namespace {
using tallyrig::detector::decodeDetections;
using tallyrig::detector::DetectorCandidate;
using tallyrig::detector::DetectorParams;
using tallyrig::detector::DetectorTrace;
using tallyrig::detector::ModelSpec;
using tallyrig::detector::RawDetection;

// One column of the output. The box may be given in fractions or in canvas pixels, as the decoder
// accepts both.
struct Position {
  float cx, cy, w, h;
  std::map<int, float> scores;  // class -> score; the other classes score 0
};

// The [32, N] row-major output of a list of positions.
std::vector<float> outputOf(const std::vector<Position>& positions) {
  const size_t n = positions.size();
  // Four box rows are followed by 28 class rows, and the value of row r at position i is at r * n
  // + i.
  std::vector<float> data(32 * n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    data[i] = positions[i].cx;
    data[n + i] = positions[i].cy;
    data[2 * n + i] = positions[i].w;
    data[3 * n + i] = positions[i].h;
    // Class 27 lands in row 31, the last one; a class index of 28 or more would write past the end
    // of the vector.
    for (const auto& [cls, score] : positions[i].scores) data[(4 + cls) * n + i] = score;
  }
  return data;
}

std::vector<int32_t> shapeOf(const std::vector<Position>& positions) {
  return {1, 32, static_cast<int32_t>(positions.size())};
}

// Pixel values are divided by this size: cx 160 becomes 0.5 and cy 80 becomes 0.25.
const ModelSpec kSpec320{320, 320, "", ""};

struct Expected {
  int32_t classId;
  float score, cx, cy, w, h;
};

// Order counts, since detections are compared index by index. The size check is fatal so that the
// loop never reads past the shorter list.
void expectDetections(const std::vector<RawDetection>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].classId, want[i].classId);
    EXPECT_FLOAT_EQ(got[i].score, want[i].score);
    EXPECT_NEAR(got[i].cx, want[i].cx, 1e-6);
    EXPECT_NEAR(got[i].cy, want[i].cy, 1e-6);
    EXPECT_NEAR(got[i].w, want[i].w, 1e-6);
    EXPECT_NEAR(got[i].h, want[i].h, 1e-6);
  }
}

TEST(DetectorOutputDecoder, DecodesTableOfOutputs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Position> positions;
    DetectorParams params;
    std::vector<Expected> expected;
  };
  DetectorParams wideOverlap;
  // Two 0.5 x 0.5 boxes set 0.25 apart share 0.125 of a union of 0.375, exactly one third, and
  // both stay. At 0.24 apart they share 0.13 of 0.37, about 0.351, and the lower score goes.
  wideOverlap.nmsIouThreshold = 1.0f / 3.0f;
  DetectorParams keepOne;
  // Used with the weaker box placed first, so the cut only keeps the right one if sorting comes
  // before it.
  keepOne.maxDetections = 1;
  DetectorParams keepNone;
  keepNone.maxDetections = 0;
  // Clipping works on corners: a centre of 0.95 with width 0.2 spans 0.85 to 1.05, is cut to 0.85
  // to 1.0, and so becomes centre 0.925 with width 0.15. A width of 1.5 around 0.5 is cut on both
  // sides to 1.0 and the centre stays.
  const Case cases[] = {
      {"highest score picks the class", {{0.5f, 0.5f, 0.1f, 0.1f, {{3, 0.6f}, {7, 0.9f}, {20, 0.8f}}}}, {},
       {{7, 0.9f, 0.5f, 0.5f, 0.1f, 0.1f}}},
      {"a tie goes to the lower class index", {{0.5f, 0.5f, 0.1f, 0.1f, {{26, 0.7f}, {9, 0.7f}}}}, {},
       {{9, 0.7f, 0.5f, 0.5f, 0.1f, 0.1f}}},
      {"a score equal to the threshold is kept", {{0.5f, 0.5f, 0.1f, 0.1f, {{0, 0.5f}}}}, {},
       {{0, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f}}},
      {"below the threshold is dropped", {{0.5f, 0.5f, 0.1f, 0.1f, {{0, 0.49f}}}}, {}, {}},
      {"pixel values become fractions", {{160.0f, 80.0f, 32.0f, 16.0f, {{1, 0.9f}}}}, {},
       {{1, 0.9f, 0.5f, 0.25f, 0.1f, 0.05f}}},
      {"1.5 is a fraction, clamped through its corners", {{0.5f, 0.5f, 1.5f, 0.2f, {{2, 0.9f}}}}, {},
       {{2, 0.9f, 0.5f, 0.5f, 1.0f, 0.2f}}},
      {"a box past the edge is clipped and its centre moves", {{0.95f, 0.05f, 0.2f, 0.2f, {{4, 0.9f}}}}, {},
       {{4, 0.9f, 0.925f, 0.075f, 0.15f, 0.15f}}},
      {"zero size, negative size and NaN are no boxes",
       {{0.5f, 0.5f, 0.0f, 0.1f, {{0, 0.9f}}}, {0.5f, 0.5f, 0.1f, -0.1f, {{0, 0.9f}}},
        {nan, 0.5f, 0.1f, 0.1f, {{0, 0.9f}}}},
       {}, {}},
      {"scores of zero or below give no class", {{0.5f, 0.5f, 0.1f, 0.1f, {{0, 0.0f}, {5, -0.5f}}}}, {}, {}},
      {"sorted by score, equal scores in position order",
       {{0.1f, 0.1f, 0.1f, 0.1f, {{0, 0.6f}}}, {0.3f, 0.3f, 0.1f, 0.1f, {{1, 0.9f}}},
        {0.5f, 0.5f, 0.1f, 0.1f, {{2, 0.6f}}}},
       {},
       {{1, 0.9f, 0.3f, 0.3f, 0.1f, 0.1f}, {0, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f}, {2, 0.6f, 0.5f, 0.5f, 0.1f, 0.1f}}},
      {"suppression ignores the class",
       {{0.5f, 0.5f, 0.2f, 0.2f, {{3, 0.7f}}}, {0.52f, 0.5f, 0.2f, 0.2f, {{15, 0.8f}}}}, {},
       {{15, 0.8f, 0.52f, 0.5f, 0.2f, 0.2f}}},
      {"overlap exactly at the threshold keeps both",
       {{0.25f, 0.25f, 0.5f, 0.5f, {{0, 0.9f}}}, {0.5f, 0.25f, 0.5f, 0.5f, {{1, 0.8f}}}}, wideOverlap,
       {{0, 0.9f, 0.25f, 0.25f, 0.5f, 0.5f}, {1, 0.8f, 0.5f, 0.25f, 0.5f, 0.5f}}},
      {"overlap just above the threshold suppresses",
       {{0.25f, 0.25f, 0.5f, 0.5f, {{0, 0.9f}}}, {0.49f, 0.25f, 0.5f, 0.5f, {{1, 0.8f}}}}, wideOverlap,
       {{0, 0.9f, 0.25f, 0.25f, 0.5f, 0.5f}}},
      {"the maximum cuts after suppression",
       {{0.1f, 0.1f, 0.1f, 0.1f, {{0, 0.6f}}}, {0.5f, 0.5f, 0.1f, 0.1f, {{1, 0.9f}}}}, keepOne,
       {{1, 0.9f, 0.5f, 0.5f, 0.1f, 0.1f}}},
      {"a maximum of zero keeps none", {{0.5f, 0.5f, 0.1f, 0.1f, {{0, 0.9f}}}}, keepNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> data = outputOf(c.positions);
    expectDetections(decodeDetections(data.data(), shapeOf(c.positions), kSpec320, c.params, nullptr), c.expected);
  }
}

TEST(DetectorOutputDecoder, AcceptsOnlyThirtyTwoRowsAfterShapeNormalisation) {
  const std::vector<Position> one = {{0.5f, 0.5f, 0.1f, 0.1f, {{0, 0.9f}}}};
  std::vector<float> data = outputOf(one);
  data.resize(36, 0.0f);  // room for the 36-row shape
  struct Case {
    std::vector<int32_t> shape;
    size_t detections;
  };
  // A shape of three values loses its leading one, even when that is 0, and then 32 rows must
  // remain. Other ranks, 36 rows and zero positions give no detections and no error.
  const Case cases[] = {
      {{1, 32, 1}, 1}, {{32, 1}, 1}, {{0, 32, 1}, 1}, {{1, 36, 1}, 0}, {{36, 1}, 0},
      {{32}, 0},       {{1, 1, 32, 1}, 0}, {{}, 0},   {{32, 0}, 0},
  };
  DetectorParams params;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.shape));
    EXPECT_EQ(decodeDetections(data.data(), c.shape, kSpec320, params, nullptr).size(), c.detections);
  }
  // Null data must be refused before it is read, although the shape is valid.
  EXPECT_TRUE(decodeDetections(nullptr, {1, 32, 1}, kSpec320, params, nullptr).empty());
}

// Class and score must match exactly because they are copied from the output, while box values get
// a small tolerance for rounding.
bool sameCandidate(const DetectorCandidate& a, const DetectorCandidate& b) {
  return a.classId == b.classId && a.score == b.score && std::fabs(a.cx - b.cx) < 1e-6f &&
         std::fabs(a.cy - b.cy) < 1e-6f && std::fabs(a.w - b.w) < 1e-6f && std::fabs(a.h - b.h) < 1e-6f;
}

void expectCandidates(const std::vector<DetectorCandidate>& got, const std::vector<DetectorCandidate>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(sameCandidate(got[i], want[i])) << i;
}

// Follows six positions, each of which leaves the decoder at a different step or survives it, and
// checks that the trace lists show where.
TEST(DetectorOutputDecoder, TraceRecordsEveryStage) {
  const std::vector<Position> positions = {
      {0.5f, 0.5f, 0.2f, 0.2f, {{3, 0.7f}}},      // suppressed by the next one
      {0.52f, 0.5f, 0.2f, 0.2f, {{15, 0.8f}}},    // kept
      {0.1f, 0.1f, 0.1f, 0.1f, {{8, 0.3f}}},      // below the threshold
      {200.0f, 0.5f, 0.0f, 0.1f, {{27, 0.9f}}},   // no box: raw values in candidates
      {0.9f, 0.9f, 0.1f, 0.1f, {}},               // no class: not a candidate
      {0.9f, 0.1f, 0.1f, 0.1f, {{26, 0.6f}}},     // kept, then cut by the maximum
  };
  DetectorParams params;
  params.maxDetections = 1;
  DetectorTrace trace;
  trace.kept.push_back({});  // left-overs of an earlier run are cleared
  const std::vector<float> data = outputOf(positions);
  const auto detections = decodeDetections(data.data(), shapeOf(positions), kSpec320, params, &trace);
  ASSERT_EQ(detections.size(), 1u);
  EXPECT_EQ(detections[0].classId, 15);
  // Candidates hold raw model values in position order, taken before threshold and box checks;
  // that is why cx 200 and width 0 appear here unchanged.
  expectCandidates(trace.candidates, {{3, 0.7f, 0.5f, 0.5f, 0.2f, 0.2f},
                                      {15, 0.8f, 0.52f, 0.5f, 0.2f, 0.2f},
                                      {8, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f},
                                      {27, 0.9f, 200.0f, 0.5f, 0.0f, 0.1f},
                                      {26, 0.6f, 0.9f, 0.1f, 0.1f, 0.1f}});
  // Class 27 is missing despite its score of 0.9, as its zero width makes no box. The list is
  // still in position order, not sorted by score.
  expectCandidates(trace.aboveThreshold, {{3, 0.7f, 0.5f, 0.5f, 0.2f, 0.2f},
                                          {15, 0.8f, 0.52f, 0.5f, 0.2f, 0.2f},
                                          {26, 0.6f, 0.9f, 0.1f, 0.1f, 0.1f}});
  // Class 26 appears neither here nor among the suppressed: being cut by the maximum is not
  // recorded as suppression.
  expectCandidates(trace.kept, {{15, 0.8f, 0.52f, 0.5f, 0.2f, 0.2f}});
  // The two boxes are 0.02 apart and overlap by 0.036 / 0.044, about 0.82, far above the limit of
  // 0.1.
  expectCandidates(trace.suppressed, {{3, 0.7f, 0.5f, 0.5f, 0.2f, 0.2f}});
  EXPECT_FLOAT_EQ(trace.confThreshold, 0.5f);
  EXPECT_FLOAT_EQ(trace.nmsIouThreshold, 0.1f);
  EXPECT_EQ(trace.maxDetections, 1);
}

}  // namespace
