/*
 * Pins down which fractional rectangles count as valid and how a fractional rectangle becomes
 * whole pixels on a 1000 x 500 frame. Both tests walk a table of rows; the second runs each row
 * through the truncating and the floor-and-ceil conversion, so its table shows where the two
 * differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/norm_rect.h"

namespace {

using tallyrig::PixelRect;
using tallyrig::config::isValidNormRect;
using tallyrig::config::NormRect;

TEST(NormRect, ValidityRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    NormRect rect;
    bool valid;
  };
  // The far edge has a small allowance, the near edge none: y 0.5 with height 0.500002 ends at
  // 1.000002 and is refused, and so is a y of -1e-12. Negative zero passes because it compares
  // equal to zero.
  const Case cases[] = {
      {{0.0, 0.0, 1.0, 1.0}, true},
      {{0.5, 0.0, 0.5000005, 1.0}, true},  // far edge within 1.000001
      {{0.5, 0.0, 0.500002, 1.0}, false},
      {{0.0, 0.5, 1.0, 0.500002}, false},
      {{0.1, 0.1, 0.0, 0.1}, false},
      {{0.1, 0.1, 0.1, 0.0}, false},
      {{-0.1, 0.0, 0.5, 0.5}, false},
      {{0.0, -0.0, 0.5, 0.5}, true},
      {{0.0, -1e-12, 0.5, 0.5}, false},
      {{nan, 0.0, 0.5, 0.5}, false},
      {{0.0, 0.0, nan, 0.5}, false},
      {{0.0, 0.0, 0.5, std::numeric_limits<double>::infinity()}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidNormRect(c.rect), c.valid)
        << c.rect.x << " " << c.rect.y << " " << c.rect.w << " " << c.rect.h;
  }
  tallyrig::config::OptionalNormRect unset;
  EXPECT_FALSE(unset.set);
}

void expectRect(const PixelRect& actual, PixelRect expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
}

TEST(PixelRects, TruncatingAndFloorCeilConversions) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    NormRect rect;
    PixelRect truncated;
    PixelRect floorCeil;
  };
  // The first row spans x 62.5 to 312.5: truncating gives 62 and width 250, floor and ceil give 62
  // to 313, so width 251. Edges are clamped to the frame, and a far edge clamped to 0 leaves a
  // negative size, as in 0 - 500 = -500.
  const Case cases[] = {
      {"example", {0.0625, 0.25, 0.25, 0.5}, {62, 125, 250, 250}, {62, 125, 251, 250}},
      {"past the right edge", {0.9, 0, 0.2, 1}, {900, 0, 100, 500}, {900, 0, 100, 500}},
      {"zero width", {0.5, 0.5, 0, 0.1}, {500, 250, 0, 50}, {500, 250, 0, 50}},
      {"outside", {1.5, 2.0, 0.5, 0.5}, {1000, 500, 0, 0}, {1000, 500, 0, 0}},
      {"negative corner", {-0.1, -0.2, 0.3, 0.4}, {0, 0, 200, 100}, {0, 0, 200, 100}},
      {"huge size", {0.1, 0.1, 1e10, 1e10}, {100, 50, 900, 450}, {100, 50, 900, 450}},
      {"huge corner", {1e10, -1e10, 1e10, 2e10}, {1000, 0, 0, 500}, {1000, 0, 0, 500}},
      {"huge negative size", {0.5, 0.5, -1e10, -1e10}, {500, 250, -500, -250}, {500, 250, -500, -250}},
      {"infinite", {0, 0, inf, inf}, {0, 0, 1000, 500}, {0, 0, 1000, 500}},
      {"not a number", {nan, nan, 0.5, 0.5}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(tallyrig::config::toPixelRect(c.rect, 1000, 500), c.truncated);
    expectRect(tallyrig::config::toPixelRectFloorCeil(c.rect, 1000, 500), c.floorCeil);
  }
}

}  // namespace
