#include <gtest/gtest.h>

#include "regions/sample_grid.h"

namespace {

using tallyrig::regions::buildSampleGrid;
using tallyrig::regions::SampleGrid;

TEST(SampleGrid, ShapeOfCommonFrames) {
  struct Case {
    int width, height, longSide;
    int columns, rows;
  };
  const Case cases[] = {
      {1920, 1080, 378, 378, 213},  // 1080 / 1920 * 378 = 212.625
      {1080, 1920, 378, 213, 378},  // portrait swaps the roles
      {1280, 720, 378, 378, 213},
      {500, 500, 378, 378, 378},
      {100, 50, 378, 100, 50},  // never more points than pixels
      {1920, 1080, 0, 1, 1},    // one point along the long side
      {1920, 1080, 1, 1, 1},
      {20, 5, 10, 10, 3},       // lround(2.5) = 3: half away from zero
  };
  for (const Case& c : cases) {
    const SampleGrid grid = buildSampleGrid(c.width, c.height, c.longSide, 4 * c.width);
    EXPECT_TRUE(grid.valid);
    EXPECT_EQ(grid.columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(grid.rows, c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(grid.pointCount(), c.columns * c.rows);
  }
}

TEST(SampleGrid, RefusesImpossibleGeometry) {
  struct Case {
    int width, height, stride;
  };
  const Case cases[] = {
      {0, 10, 40}, {10, 0, 40}, {10, 10, 39}, {-5, 10, 40}, {40000, 25000, 160000},
  };
  for (const Case& c : cases) {
    const SampleGrid grid = buildSampleGrid(c.width, c.height, 378, c.stride);
    EXPECT_FALSE(grid.valid);
    EXPECT_EQ(grid.columns, 0);
    EXPECT_EQ(grid.rows, 0);
    EXPECT_TRUE(grid.x.empty());
  }
  // 999,999,999 pixels (27,027,027 x 37) is the largest frame accepted.
  EXPECT_TRUE(buildSampleGrid(27'027'027, 37, 378, 4 * 27'027'027).valid);
  EXPECT_FALSE(buildSampleGrid(27'027'027, 38, 378, 4 * 27'027'027).valid);
}

TEST(SampleGrid, ThinFrameIsValidWithoutPoints) {
  const SampleGrid grid = buildSampleGrid(1, 1000, 378, 4);
  EXPECT_TRUE(grid.valid);
  EXPECT_EQ(grid.columns, 0);  // lround(1 / 1000 * 378) = 0
  EXPECT_EQ(grid.pointCount(), 0);
}

TEST(SampleGrid, PositionsRoundHalfToEvenAndStagger) {
  // Cells of 2 x 2 pixels put every position on a half: (0.5 + k) * 2 - 0.5.
  const SampleGrid grid = buildSampleGrid(20, 20, 10, 100);
  ASSERT_EQ(grid.columns, 10);
  ASSERT_EQ(grid.rows, 10);
  // Even rows: 2k + 0.5 goes to the even 2k (half away from zero would give 2k + 1).
  // Odd rows, half a cell further: 2k + 1.5 goes to 2k + 2, and the last point
  // (19.5 -> 20) is clamped onto the right edge.
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(grid.x[k], 2 * k) << k;
    EXPECT_EQ(grid.y[k], 0);
    EXPECT_EQ(grid.x[10 + k], k == 9 ? 19 : 2 * k + 2) << k;
  }
  EXPECT_EQ(grid.y[10], 2);  // 1.5 * 2 - 0.5 = 2.5 -> 2 (half to even)
  EXPECT_EQ(grid.y[20], 4);  // 4.5 -> 4
  EXPECT_EQ(grid.y[30], 6);  // 6.5 -> 6
}

TEST(SampleGrid, OffsetsFollowTheRowStride) {
  const int stride = 4 * 1920 + 64;
  const SampleGrid grid = buildSampleGrid(1920, 1080, 378, stride);
  for (const size_t i : {size_t{0}, size_t{377}, size_t{378}, grid.x.size() - 1}) {
    EXPECT_EQ(grid.byteOffset[i], int64_t{grid.y[i]} * stride + 4 * int64_t{grid.x[i]});
  }
  // 1920 / 378 = 5.079...; the first point sits at llrint(2.04) = 2, the last
  // point of the first odd row is clamped into the frame.
  EXPECT_EQ(grid.x[0], 2);
  EXPECT_LE(grid.x[2 * 378 - 1], 1919);
  EXPECT_EQ(grid.y.back(), 1077);
  for (int j = 0; j < grid.rows; ++j) {
    for (int k = 1; k < grid.columns; ++k) {
      ASSERT_LE(grid.x[j * grid.columns + k - 1], grid.x[j * grid.columns + k]);
    }
  }
}

}  // namespace
