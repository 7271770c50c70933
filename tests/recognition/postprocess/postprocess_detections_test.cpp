/*
 * Follows raw model output through the stages that turn it into cards: undoing the letterbox,
 * turning class ids into labels, checking jokers against the pixels and mapping packed boxes back
 * to the frame. The first tests take letterboxToSource and buildCardDetections alone, and the
 * later ones run the whole chain through postprocessDetections. onModelInput does the opposite of
 * letterboxToSource, so a test can state a card in source fractions and expect the same numbers
 * back. The `mapped` flag of the result tells whether a packed plan was applied.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "recognition/postprocess/postprocess_card_building.h"
#include "recognition/postprocess/postprocess_detections.h"

namespace {
using tallyrig::postprocess::PostprocessInput;
using tallyrig::postprocess::postprocessDetections;
using tallyrig::detector::computeLetterbox;
using tallyrig::detector::Letterbox;
using tallyrig::detector::ModelSpec;
using tallyrig::detector::RawDetection;
using tallyrig::postprocess::buildCardDetections;
using tallyrig::postprocess::letterboxToSource;
using tallyrig::config::CardSuitSettings;
using tallyrig::planning::DetectorInputPlan;
using tallyrig::FrameInput;
using tallyrig::planning::PlanTile;

ModelSpec spec(int w, int h) {
  ModelSpec s;
  s.inputWidth = w;
  s.inputHeight = h;
  return s;
}

// Places a source box (top-left and size as fractions of the source) on the model input.
RawDetection onModelInput(float x, float y, float w, float h, const Letterbox& lb, float score = 0.9f,
                          int classId = 4) {
  RawDetection r;
  // Size of the scaled source on the model input, without the bars. For 1280 x 720 in 640 x 640
  // that is 640 x 360, so the middle of the source lands at 0.5 x 360 + 140 = 320, the middle of
  // the model input.
  const double sx = lb.scale * lb.srcWidth;
  const double sy = lb.scale * lb.srcHeight;
  r.cx = static_cast<float>(((x + w / 2.0) * sx + lb.padLeft) / lb.dstWidth);
  r.cy = static_cast<float>(((y + h / 2.0) * sy + lb.padTop) / lb.dstHeight);
  r.w = static_cast<float>(w * sx / lb.dstWidth);
  r.h = static_cast<float>(h * sy / lb.dstHeight);
  r.score = score;
  r.classId = classId;
  return r;
}

TEST(LetterboxToSource, WorkedExample) {
  // 1280 x 720 into 640 x 640: scale 0.5, 140 px bars above and below.
  const Letterbox lb = computeLetterbox(1280, 720, spec(640, 640));
  // The centre is at 320, 320 on the model input and the size is 160 x 64. Taking off the 140 px
  // bar and dividing by 0.5 gives a centre of 640, 360 and a size of 320 x 128, so the corner is
  // at 480, 296.
  RawDetection raw;
  raw.cx = 0.5f;
  raw.cy = 0.5f;
  raw.w = 0.25f;
  raw.h = 0.1f;
  const auto box = letterboxToSource(raw, lb);
  EXPECT_NEAR(box.x, 480.0 / 1280.0, 1e-6);
  EXPECT_NEAR(box.y, 296.0 / 720.0, 1e-6);
  EXPECT_NEAR(box.w, 0.25, 1e-6);
  EXPECT_NEAR(box.h, 128.0 / 720.0, 1e-6);
}

TEST(LetterboxToSource, UndoesComputeLetterbox) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  // Covers bars on either axis, no bars, an uneven size and a single pixel that has to be
  // enlarged. The boxes include the full source and one that ends exactly in its bottom right
  // corner, where an error in padding or scale shows most.
  const Case cases[] = {{1280, 720, 640, 640}, {1920, 1080, 1280, 640}, {800, 600, 1280, 640},
                        {320, 320, 320, 320},  {640, 640, 640, 640},    {333, 777, 640, 640},
                        {1, 1, 320, 320}};
  const float boxes[][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.1f, 0.2f, 0.05f, 0.07f}, {0.9f, 0.8f, 0.1f, 0.2f}};
  for (const auto& c : cases) {
    const Letterbox lb = computeLetterbox(c.srcW, c.srcH, spec(c.dstW, c.dstH));
    for (const auto& b : boxes) {
      const auto back = letterboxToSource(onModelInput(b[0], b[1], b[2], b[3], lb), lb);
      EXPECT_NEAR(back.x, b[0], 1e-5) << c.srcW << "x" << c.srcH;
      EXPECT_NEAR(back.y, b[1], 1e-5) << c.srcW << "x" << c.srcH;
      EXPECT_NEAR(back.w, b[2], 1e-5) << c.srcW << "x" << c.srcH;
      EXPECT_NEAR(back.h, b[3], 1e-5) << c.srcW << "x" << c.srcH;
    }
  }
  // A letterbox that was never computed changes nothing but the corner.
  RawDetection raw;
  raw.cx = 0.5f;
  raw.cy = 0.4f;
  raw.w = 0.2f;
  raw.h = 0.2f;
  // Only the step from centre to corner remains: 0.5 - 0.1 = 0.4 and 0.4 - 0.1 = 0.3.
  const auto same = letterboxToSource(raw, Letterbox{});
  EXPECT_FLOAT_EQ(same.x, 0.4f);
  EXPECT_FLOAT_EQ(same.y, 0.3f);
  EXPECT_FLOAT_EQ(same.w, 0.2f);
}

TEST(BuildCardDetections, DropsAndCountsUnusableDetections) {
  const Letterbox lb = computeLetterbox(640, 640, spec(640, 640));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto raw = [](float cx, float cy, float w, float h, float score, int classId) {
    return RawDetection{cx, cy, w, h, score, classId};
  };
  // Only the first and the last entry are usable. Ids 28 and -1 have no label, and the other three
  // each carry one non-finite number, in the score, the centre and the height, which makes five
  // invalid ones.
  const std::vector<RawDetection> input = {
      raw(0.5f, 0.5f, 0.1f, 0.1f, 0.9f, 26),  raw(0.5f, 0.5f, 0.1f, 0.1f, 0.9f, 28),
      raw(0.5f, 0.5f, 0.1f, 0.1f, 0.9f, -1),  raw(0.5f, 0.5f, 0.1f, 0.1f, nan, 3),
      raw(inf, 0.5f, 0.1f, 0.1f, 0.9f, 3),    raw(0.5f, 0.5f, 0.1f, nan, 0.9f, 3),
      raw(0.2f, 0.3f, 0.1f, 0.2f, 0.6f, 9)};
  uint64_t invalid = 0;
  const auto cards = buildCardDetections(input, lb, &invalid);
  EXPECT_EQ(invalid, 5u);
  ASSERT_EQ(cards.size(), 2u);
  // The survivors keep their input order, although the unusable entries between them are gone.
  EXPECT_EQ(cards[0].label, "D");
  EXPECT_EQ(cards[0].classId, 26);
  EXPECT_EQ(cards[1].label, "R10");
  EXPECT_FLOAT_EQ(cards[1].confidence, 0.6f);
  EXPECT_NEAR(cards[1].x, 0.15f, 1e-6);
  EXPECT_NEAR(cards[1].y, 0.2f, 1e-6);
  // Region, track and area come from a tile and the suit from a later stage, so all of them must
  // still be empty here.
  EXPECT_FALSE(cards[1].track_id || cards[1].source_region_id || cards[1].source_area_type || cards[1].suit);
  EXPECT_FALSE(cards[1].wild_joker);
  EXPECT_EQ(buildCardDetections(input, lb, nullptr).size(), 2u);
}

// A plain frame of one colour.
struct Picture {
  // The input member points into this buffer. A copy of a Picture would still point at the
  // original's bytes, so the original has to stay alive.
  std::vector<uint8_t> bytes;
  FrameInput input;
  Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    bytes.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i] = r;
      bytes[i + 1] = g;
      bytes[i + 2] = b;
      bytes[i + 3] = 255;
    }
    input = {bytes.data(), w, h, 4 * w, 7};
  }
};

// One tile that draws 200 x 200 frame pixels on 100 x 100 canvas pixels, placed 8 px in from the
// canvas corner. One canvas pixel is thus 2 frame pixels.
DetectorInputPlan onePlan() {
  DetectorInputPlan plan;
  plan.layout.canvasSize = 320;
  PlanTile t;
  t.srcX1 = 400;
  t.srcY1 = 300;
  t.srcX2 = 600;
  t.srcY2 = 500;
  t.packedX1 = 8;
  t.packedY1 = 8;
  t.packedX2 = 108;
  t.packedY2 = 108;
  t.regionId = "region-1";
  plan.layout.tiles = {t};
  return plan;
}

TEST(PostprocessDetections, NothingDetected) {
  const Picture canvas(320, 320, 0, 0, 0);
  const Picture frame(800, 600, 90, 90, 90);
  PostprocessInput input{canvas.input, frame.input, {}, onePlan(), 800, 600, false};
  const auto result = postprocessDetections(input, CardSuitSettings{});
  EXPECT_TRUE(result.detections.empty());
  // The flag reports that the packed route was taken, not that any card came through it.
  EXPECT_TRUE(result.mapped);
  EXPECT_EQ(result.droppedByMapping, 0u);
  EXPECT_EQ(result.invalidDetections, 0u);
  EXPECT_EQ(result.jokerReport.examined, 0);
}

TEST(PostprocessDetections, PackedModeChecksJokersOnTheCanvasThenMapsBack) {
  // The canvas is red where the tile is: a small joker there is really the big one.
  const Picture canvas(320, 320, 220, 20, 20);
  // The frame is plain grey, so a correction of the joker can only come from the red canvas.
  // Checking the pixels after mapping would look in the wrong picture.
  const Picture frame(800, 600, 90, 90, 90);
  PostprocessInput input;
  input.detectorImage = canvas.input;
  input.frame = frame.input;
  input.detector.letterbox = computeLetterbox(320, 320, spec(320, 320));
  const Letterbox& lb = input.detector.letterbox;
  // Each detection ends differently. The first is corrected and mapped, the second starts at 200
  // while the tile ends at 108 and is dropped by mapping, and the third has no label and is
  // counted as invalid before that.
  input.detector.detections = {
      onModelInput(18.0f / 320, 18.0f / 320, 40.0f / 320, 60.0f / 320, lb, 0.8f, 27),  // "X"
      onModelInput(200.0f / 320, 200.0f / 320, 40.0f / 320, 40.0f / 320, lb, 0.7f, 3),  // off the tile
      onModelInput(0.5f, 0.5f, 0.1f, 0.1f, lb, 0.6f, 40),                              // no label
  };
  input.packedPlan = onePlan();
  input.frameWidth = 800;
  input.frameHeight = 600;
  const auto result = postprocessDetections(input, CardSuitSettings{});
  EXPECT_TRUE(result.mapped);
  EXPECT_EQ(result.invalidDetections, 1u);
  EXPECT_EQ(result.droppedByMapping, 1u);
  // The card of class 3 is not a joker, so only the "X" is examined.
  EXPECT_EQ(result.jokerReport.examined, 1);
  EXPECT_EQ(result.jokerReport.correctedFromX, 1);
  ASSERT_EQ(result.detections.size(), 1u);
  const auto& card = result.detections[0];
  EXPECT_EQ(card.label, "D");
  EXPECT_EQ(card.classId, 26);
  EXPECT_EQ(card.source_region_id, "region-1");
  // Canvas 18..58 x 18..78 in a tile drawn at half scale: frame 420..500 x 320..440.
  EXPECT_NEAR(card.x * 800, 420, 2.01);
  EXPECT_NEAR(card.y * 600, 320, 2.01);
  EXPECT_NEAR((card.x + card.w) * 800, 500, 2.01);
  EXPECT_NEAR((card.y + card.h) * 600, 440, 2.01);
  EXPECT_FALSE(card.suit);
}

TEST(PostprocessDetections, FullFrameModeKeepsOverlappingCards) {
  const Picture frame(1280, 720, 90, 90, 90);
  PostprocessInput input;
  input.detectorImage = frame.input;
  input.frame = frame.input;
  input.detector.letterbox = computeLetterbox(1280, 720, spec(1280, 640));
  const Letterbox& lb = input.detector.letterbox;
  // The boxes are shifted by a fifth of their width, an IoU of 0.04 / 0.06 = 0.67. Both must stay,
  // so without a packed plan overlapping cards are not treated as duplicates.
  input.detector.detections = {onModelInput(0.10f, 0.10f, 0.05f, 0.10f, lb, 0.9f, 1),
                               onModelInput(0.11f, 0.10f, 0.05f, 0.10f, lb, 0.8f, 2)};
  input.frameWidth = 1280;
  input.frameHeight = 720;
  const auto result = postprocessDetections(input, CardSuitSettings{});
  EXPECT_FALSE(result.mapped);
  ASSERT_EQ(result.detections.size(), 2u);
  EXPECT_NEAR(result.detections[1].x, 0.11f, 1e-5);
  EXPECT_FALSE(result.detections[0].source_region_id);
}

TEST(PostprocessDetections, PackedPlanWithoutFrameSizeLeavesCanvasBounds) {
  const Picture canvas(320, 320, 0, 0, 0);
  PostprocessInput input;
  input.detectorImage = canvas.input;  // no frame pixels: suit matching is skipped
  input.detector.letterbox = computeLetterbox(320, 320, spec(320, 320));
  input.detector.detections = {onModelInput(0.1f, 0.1f, 0.1f, 0.1f, input.detector.letterbox)};
  input.packedPlan = onePlan();
  // One unusable side is enough to skip mapping. The card is then kept with its canvas fractions,
  // whereas mapPacked called directly with such a size drops it. Callers have to look at `mapped`
  // before reading the box as a frame position.
  input.frameWidth = 0;
  input.frameHeight = 600;
  const auto result = postprocessDetections(input, CardSuitSettings{});
  EXPECT_FALSE(result.mapped);
  EXPECT_EQ(result.droppedByMapping, 0u);
  ASSERT_EQ(result.detections.size(), 1u);
  EXPECT_NEAR(result.detections[0].x, 0.1f, 1e-6);
}

}  // namespace
