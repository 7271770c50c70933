// Frame -> plan -> packed canvas -> a fake detector that finds the cards on the canvas
// -> post-processing: the cards must come back at their frame positions, once each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "recognition/planning/detector_input_plan.h"
#include "recognition/planning/region_packing_canvas.h"
#include "recognition/postprocess/postprocess_detections.h"

namespace {
using tallyrig::postprocess::PostprocessInput;
using tallyrig::postprocess::postprocessDetections;
using tallyrig::detector::computeLetterbox;
using tallyrig::detector::Letterbox;
using tallyrig::detector::ModelSpec;
using tallyrig::detector::RawDetection;
using tallyrig::planning::DetectorInputOptions;
using tallyrig::planning::DetectorInputRegion;
using tallyrig::FrameInput;
using tallyrig::planning::PlanTile;

// Half-open: x2 and y2 are the first column and row outside the box, so the width is x2 - x1 with
// no correction.
struct Box {
  int x1, y1, x2, y2;
  int area() const { return (x2 - x1) * (y2 - y1); }
};

// The class id also serves as the card's identity, so a scene may hold each id only once.
struct Card {
  int classId;
  Box box;
};

// Class ids double as the cards' colours: R = 10 x class, G = 200, B = 60.
void paint(std::vector<uint8_t>& bytes, int width, const Box& b, uint8_t r, uint8_t g, uint8_t bl) {
  for (int y = b.y1; y < b.y2; ++y)
    for (int x = b.x1; x < b.x2; ++x) {
      // Rows follow each other without padding, four bytes per pixel. Nothing is clipped here, so
      // the box must lie inside the image.
      uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = bl;
      p[3] = 255;
    }
}

Box scaled(const Box& b, double k) {
  // Rounded and not truncated, because 2.4 has no exact binary form and a product just under a
  // whole number would lose a pixel. Negative corners work too: -30 becomes -72.
  return {static_cast<int>(std::lround(b.x1 * k)), static_cast<int>(std::lround(b.y1 * k)),
          static_cast<int>(std::lround(b.x2 * k)), static_cast<int>(std::lround(b.y2 * k))};
}

// What a perfect detector would answer on the canvas: per tile, the box of every card
// colour it shows, as a raw detection on the model input, scored by how much of the
// card the tile shows.
std::vector<RawDetection> fakeDetector(const FrameInput& canvas, const std::vector<PlanTile>& tiles,
                                       const std::vector<Card>& cards, const Letterbox& lb) {
  std::vector<RawDetection> found;
  for (const PlanTile& t : tiles) {
    for (const Card& card : cards) {
      // Starts inside out, with the minimum at the tile's far edge and the maximum at its near
      // edge. The first matching pixel then sets all four sides, and a box that is still inverted
      // means the tile shows nothing of this card.
      Box seen{t.packedX2, t.packedY2, t.packedX1, t.packedY1};
      for (int y = t.packedY1; y < t.packedY2; ++y)
        for (int x = t.packedX1; x < t.packedX2; ++x) {
          const uint8_t* p = canvas.pixels + static_cast<size_t>(y) * canvas.rowStride + 4 * x;
          // The match is exact, so a border pixel blended with its surroundings during resampling
          // does not count and the box can come out slightly small. The tolerance in the test
          // allows for that.
          if (p[0] != 10 * card.classId || p[1] != 200 || p[2] != 60) continue;
          seen = {std::min(seen.x1, x), std::min(seen.y1, y), std::max(seen.x2, x + 1), std::max(seen.y2, y + 1)};
        }
      if (seen.x2 <= seen.x1) continue;
      // The area the whole card would cover at this tile's scale. A card shown in full scores
      // about 0.5 + 0.4 = 0.9 and one cut in half about 0.7, so the fullest view wins when the
      // duplicates are removed.
      const double expectedArea = card.box.area() * t.scale * t.scale;
      RawDetection r;
      // Goes from canvas pixels to model input pixels by scale and padding, then to a fraction of
      // the model input, which is the form post-processing undoes again.
      r.cx = static_cast<float>((0.5 * (seen.x1 + seen.x2) * lb.scale + lb.padLeft) / lb.dstWidth);
      r.cy = static_cast<float>((0.5 * (seen.y1 + seen.y2) * lb.scale + lb.padTop) / lb.dstHeight);
      r.w = static_cast<float>((seen.x2 - seen.x1) * lb.scale / lb.dstWidth);
      r.h = static_cast<float>((seen.y2 - seen.y1) * lb.scale / lb.dstHeight);
      r.score = static_cast<float>(std::min(1.0, 0.5 + 0.4 * seen.area() / expectedArea));
      r.classId = card.classId;
      found.push_back(r);
    }
  }
  return found;
}

// The regions cover three situations: a plain one, a wide hand that gets split into overlapping
// parts, and one that reaches past the top and right of the frame. Cards in the overlap are
// detected more than once and must still come back once.
TEST(PackedRoundTrip, CardsComeBackToTheirFramePositions) {
  // The 800 x 600 scene, also blown up to 1920 x 1440, where the plan shrinks tiles.
  const std::vector<DetectorInputRegion> baseRegions = {
      {"region-a", 50, 50, 250, 150, "normal_active_region", "play", "track-a", "active", ""},
      {"dealer", 40, 400, 760, 520, "hand_active_region_1fps", "dealer_hand", "track-d", "active", ""},
      {"edge", 700, -30, 830, 60, "normal_active_region", "play", "track-e", "active", ""}};
  const std::vector<Card> baseCards = {
      {1, {80, 70, 120, 130}},   {2, {150, 80, 200, 140}},  // region a
      {3, {100, 420, 140, 500}},                              // dealer hand, one part only
      {4, {240, 420, 280, 500}},                              // inside two overlapping parts
      {5, {280, 430, 320, 510}},                              // crosses a part's edge
      {6, {600, 410, 650, 505}},  {7, {705, 5, 790, 50}}};   // hand end; region at the frame edge
  for (double k : {1.0, 2.4}) {
    const int width = static_cast<int>(800 * k);
    const int height = static_cast<int>(600 * k);
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0);
    paint(bytes, width, {0, 0, width, height}, 90, 90, 90);
    std::vector<Card> cards;
    for (const Card& c : baseCards) {
      // The cards do not overlap one another, so each colour stays one solid rectangle. The fake
      // detector depends on this, as it takes the bounding box of the colour.
      cards.push_back({c.classId, scaled(c.box, k)});
      paint(bytes, width, cards.back().box, static_cast<uint8_t>(10 * c.classId), 200, 60);
    }
    std::vector<DetectorInputRegion> regions = baseRegions;
    for (auto& r : regions) {
      // Regions and cards go through the same rounding, so they keep their relative places at both
      // scales.
      const Box b = scaled({r.x1, r.y1, r.x2, r.y2}, k);
      r.x1 = b.x1, r.y1 = b.y1, r.x2 = b.x2, r.y2 = b.y2;
    }
    const FrameInput frame{bytes.data(), width, height, 4 * width, 99};

    DetectorInputOptions options;
    options.maxRoiUpscale = 1.0;
    options.overlaySplitEnabled = true;
    options.fullFrameShape = tallyrig::planning::fullFrameShape(width, height);
    options.hasFullFrameShape = true;
    const auto plan = tallyrig::planning::planDetectorInput(regions, width, height, options);
    ASSERT_EQ(plan.mode, 0) << k;
    // Three regions can give more than four tiles only if at least one was split; without that the
    // duplicate handling would go untested.
    ASSERT_GT(plan.layout.tiles.size(), 4u) << k;  // the dealer hand was split
    const auto canvas = tallyrig::planning::composePackedCanvas(frame, plan.layout);

    ModelSpec spec;
    // The model input is a square with the canvas side, so a canvas of that size needs neither
    // scaling nor padding.
    spec.inputWidth = spec.inputHeight = plan.layout.canvasSize;
    PostprocessInput input;
    // The input refers to pixels owned by `canvas` and `bytes`, so both must live until
    // post-processing has returned.
    input.detectorImage = canvas.view;
    input.frame = frame;
    input.detector.letterbox = computeLetterbox(canvas.view.width, canvas.view.height, spec);
    input.detector.detections = fakeDetector(canvas.view, plan.layout.tiles, cards, input.detector.letterbox);
    input.packedPlan = plan;
    input.frameWidth = width;
    input.frameHeight = height;
    const auto result = postprocessDetections(input, {});
    ASSERT_TRUE(result.mapped);
    // Each fake detection is measured inside a tile, so a drop here would mean that mapping lost a
    // real card.
    EXPECT_EQ(result.droppedByMapping, 0u);
    EXPECT_EQ(result.invalidDetections, 0u);

    // One detection per card, at its frame box within the resampling error.
    const double tolerance = 1.0 / plan.layout.scale + 1.0;
    std::map<int, int> seen;
    for (const auto& d : result.detections) seen[d.classId] += 1;
    for (const Card& card : cards) {
      // Exactly one: 0 means the card was lost, 2 that a duplicate from an overlapping part
      // survived. Stopping here also ensures that the search below finds an entry before it is
      // dereferenced.
      ASSERT_EQ(seen[card.classId], 1) << "card " << card.classId << " at scale " << k;
      const auto it = std::find_if(result.detections.begin(), result.detections.end(),
                                   [&](const auto& d) { return d.classId == card.classId; });
      EXPECT_NEAR(it->x * width, card.box.x1, tolerance) << card.classId << " k " << k;
      EXPECT_NEAR(it->y * height, card.box.y1, tolerance) << card.classId << " k " << k;
      EXPECT_NEAR((it->x + it->w) * width, card.box.x2, tolerance) << card.classId << " k " << k;
      EXPECT_NEAR((it->y + it->h) * height, card.box.y2, tolerance) << card.classId << " k " << k;
      ASSERT_TRUE(it->source_region_id.has_value());
      // Ids 1 and 2 lie in region-a, 3 to 6 in the dealer hand and 7 in the edge region, which
      // shares the area type "play" with region-a.
      const char* region = card.classId <= 2 ? "region-a" : card.classId <= 6 ? "dealer" : "edge";
      EXPECT_EQ(*it->source_region_id, region) << card.classId;
      EXPECT_EQ(it->source_area_type, card.classId == 7 || card.classId <= 2 ? "play" : "dealer_hand");
    }
  }
}

}  // namespace
