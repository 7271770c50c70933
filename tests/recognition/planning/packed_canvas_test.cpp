#include <gtest/gtest.h>

#include "support/plan_tile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "recognition/planning/detector_input_plan.h"
#include "recognition/planning/region_packing_canvas.h"

namespace {
using tallyrig::planning::composePackedCanvas;
using tallyrig::FrameInput;
using tallyrig::planning::PackedLayout;
using tallyrig::planning::PlanTile;

// A frame whose every pixel tells where it came from; alpha is never 0.
struct PatternFrame {
  int width, height, rowStride;
  std::vector<uint8_t> bytes;
  PatternFrame(int w, int h, int padding = 0) : width(w), height(h), rowStride(4 * w + padding) {
    bytes.assign(static_cast<size_t>(rowStride) * h, 0xEE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &bytes[static_cast<size_t>(y) * rowStride + 4 * x];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(x >> 8);
        p[2] = static_cast<uint8_t>(y);
        p[3] = static_cast<uint8_t>(1 + (y >> 8));
      }
  }
  FrameInput input() const { return {bytes.data(), width, height, rowStride, 4242}; }
  const uint8_t* at(int x, int y) const { return &bytes[static_cast<size_t>(y) * rowStride + 4 * x]; }
};

using tallyrig::test::planTile;

bool insideAnyTile(const PackedLayout& layout, int x, int y) {
  for (const PlanTile& t : layout.tiles)
    if (x >= t.packedX1 && x < t.packedX2 && y >= t.packedY1 && y < t.packedY2 &&
        t.srcX2 > t.srcX1 && t.srcY2 > t.srcY1)
      return true;
  return false;
}

TEST(ComposePackedCanvas, CopiesTilesAndLeavesEverythingElseZero) {
  const PatternFrame frame(400, 300, 12);
  PackedLayout layout;
  layout.canvasSize = 320;
  layout.tiles = {planTile(10, 20, 110, 70, 8, 8, 108, 58),       // scale 1
                  planTile(200, 100, 400, 300, 116, 8, 216, 108),  // scale 0.5
                  planTile(50, 50, 50, 90, 224, 8, 225, 48)};      // no width: skipped
  const auto canvas = composePackedCanvas(frame.input(), layout);
  ASSERT_EQ(canvas.buffer.size(), 320u * 320u * 4u);
  EXPECT_EQ(canvas.view.pixels, canvas.buffer.data());
  EXPECT_EQ(canvas.view.width, 320);
  EXPECT_EQ(canvas.view.height, 320);
  EXPECT_EQ(canvas.view.rowStride, 1280);
  EXPECT_EQ(canvas.view.timestampMs, 4242);

  auto canvasAt = [&](int x, int y) { return &canvas.buffer[(static_cast<size_t>(y) * 320 + x) * 4]; };
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x) {
      if (insideAnyTile(layout, x, y)) continue;
      const uint8_t* p = canvasAt(x, y);
      ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
    }
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 100; ++j)
      ASSERT_EQ(std::memcmp(canvasAt(8 + j, 8 + i), frame.at(10 + j, 20 + i), 4), 0) << j << "," << i;
  // The half-size tile's first row blends source rows 100 and 101, its last 298 and 299
  // (low bytes 42 and 43), half and half, rounded to even.
  EXPECT_EQ(canvasAt(116, 8)[2], 100);
  EXPECT_EQ(canvasAt(215, 107)[2], 42);
  EXPECT_EQ(canvasAt(215, 107)[3], 2);
}

// A frame of flat grey with one-pixel dark columns at every odd x and dark rows at every
// odd y from y = 100 on, alpha 255, as thin strokes of small figures are.
std::vector<uint8_t> strokeFrame(int width, int height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(4) * width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      const bool dark = x % 2 == 1 || (y >= 100 && y % 2 == 1);
      p[0] = p[1] = p[2] = dark ? 20 : 220;
      p[3] = 255;
    }
  return bytes;
}

TEST(ComposePackedCanvas, ShrunkTilesKeepOnePixelStrokesThatNearestSamplingWouldDrop) {
  const int width = 300, height = 200;
  const std::vector<uint8_t> bytes = strokeFrame(width, height);
  const FrameInput frame{bytes.data(), width, height, 4 * width, 0};
  PackedLayout layout;
  layout.canvasSize = 320;
  layout.tiles = {planTile(0, 0, 200, 100, 8, 8, 108, 58),       // half size: strokes at every odd column
                  planTile(0, 100, 150, 200, 8, 70, 108, 137),   // two thirds
                  planTile(200, 0, 300, 100, 120, 8, 220, 108)};  // scale 1: an exact copy
  const auto canvas = composePackedCanvas(frame, layout);
  auto at = [&](int x, int y) { return &canvas.buffer[(static_cast<size_t>(y) * 320 + x) * 4]; };

  // Half size: every packed pixel blends one grey and one dark column half and half.
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 100; ++j) ASSERT_EQ(at(8 + j, 8 + i)[0], 120) << j << "," << i;
  EXPECT_EQ(at(8, 8)[3], 255);

  // Two thirds, dark rows and columns: packed column j reads source column 1.5 j + 0.25, so
  // the first packed column is mostly grey (x 0.25) and the third mostly dark (x 3.25).
  EXPECT_GT(at(8, 70)[0], at(10, 70)[0] + 50);
  int darkest = 255, lightest = 0;
  for (int i = 0; i < 67; ++i)
    for (int j = 0; j < 100; ++j) {
      darkest = std::min<int>(darkest, at(8 + j, 70 + i)[0]);
      lightest = std::max<int>(lightest, at(8 + j, 70 + i)[0]);
    }
  EXPECT_GE(darkest, 20);
  EXPECT_LE(lightest, 220);
  EXPECT_GT(lightest - darkest, 60);  // the strokes still show, as darker and lighter pixels

  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j)
      ASSERT_EQ(std::memcmp(at(120 + j, 8 + i), &bytes[(static_cast<size_t>(i) * width + 200 + j) * 4], 4), 0);
}

TEST(ComposePackedCanvas, PlannedLayoutIsDrawnInsideTheCanvas) {
  const PatternFrame frame(800, 600);
  const std::vector<tallyrig::planning::DetectorInputRegion> regions = {
      {"a", 20, 20, 280, 80, "normal_active_region", "", "t1", "active", ""},
      {"b", 500, 400, 780, 590, "normal_active_region", "", "t2", "active", ""}};
  tallyrig::planning::DetectorInputOptions options;
  options.maxRoiUpscale = 1.0;
  const auto plan = tallyrig::planning::planDetectorInput(regions, 800, 600, options);
  ASSERT_EQ(plan.mode, 0);
  const auto canvas = composePackedCanvas(frame.input(), plan.layout);
  const int side = plan.layout.canvasSize;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const uint8_t* p = &canvas.buffer[(static_cast<size_t>(y) * side + x) * 4];
      ASSERT_EQ(p[3] != 0, insideAnyTile(plan.layout, x, y)) << x << "," << y;
    }
}

TEST(ComposePackedCanvas, BadInputGivesAZeroCanvasWithoutCrashing) {
  const PatternFrame frame(100, 100);
  PackedLayout layout;
  layout.canvasSize = 64;
  layout.tiles = {planTile(90, 90, 130, 130, 8, 8, 48, 48),  // source leaves the frame
                  planTile(0, 0, 40, 40, 40, 40, 80, 80)};   // packed leaves the canvas
  auto allZero = [](const std::vector<uint8_t>& b) {
    for (uint8_t v : b)
      if (v != 0) return false;
    return true;
  };
  EXPECT_TRUE(allZero(composePackedCanvas(frame.input(), layout).buffer));

  layout.tiles = {planTile(0, 0, 40, 40, 8, 8, 48, 48)};
  FrameInput broken = frame.input();
  broken.rowStride = 3;
  EXPECT_TRUE(allZero(composePackedCanvas(broken, layout).buffer));
  broken = frame.input();
  broken.pixels = nullptr;
  EXPECT_TRUE(allZero(composePackedCanvas(broken, layout).buffer));

  layout.canvasSize = 0;
  const auto empty = composePackedCanvas(frame.input(), layout);
  EXPECT_TRUE(empty.buffer.empty());
  EXPECT_EQ(empty.view.pixels, nullptr);
  layout.canvasSize = -5;
  EXPECT_TRUE(composePackedCanvas(frame.input(), layout).buffer.empty());
}

TEST(ComposePackedCanvas, MovingKeepsTheViewOnTheBuffer) {
  const PatternFrame frame(50, 50);
  PackedLayout layout;
  layout.canvasSize = 32;
  layout.tiles = {planTile(0, 0, 10, 10, 8, 8, 18, 18)};
  auto canvas = composePackedCanvas(frame.input(), layout);
  const auto moved = std::move(canvas);
  EXPECT_EQ(moved.view.pixels, moved.buffer.data());
}

}  // namespace
