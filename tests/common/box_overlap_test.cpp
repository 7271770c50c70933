/*
 * Checks intersectionOverUnion for pixel rectangles and for boxes given by their edges, along with
 * edgesOfCentred, which turns a centre and size into edges.
 */
#include <gtest/gtest.h>

#include "common/box_overlap.h"

namespace {

using tallyrig::BoxEdges;
using tallyrig::intersectionOverUnion;
using tallyrig::PixelRect;

TEST(IntersectionOverUnion, PixelRectangles) {
  struct Case {
    const char* what;
    PixelRect a;
    PixelRect b;
    double expected;
  };
  // Rectangles are left, top, width, height. Half shifted: the overlap is 5 x 10 = 50 and the
  // union 100 + 100 - 50 = 150. An empty or negative size must give 0, not a division by zero.
  const Case cases[] = {
      {"identical", {10, 10, 20, 20}, {10, 10, 20, 20}, 1.0},
      {"half shifted", {0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
      {"one inside the other", {0, 0, 10, 10}, {2, 2, 5, 5}, 25.0 / 100.0},
      {"touching edges", {0, 0, 10, 10}, {10, 0, 10, 10}, 0.0},
      {"apart", {0, 0, 10, 10}, {50, 50, 10, 10}, 0.0},
      {"empty box", {0, 0, 0, 10}, {0, 0, 10, 10}, 0.0},
      {"negative size has no area", {5, 5, -4, 4}, {0, 0, 10, 10}, 0.0},
      {"far corners do not wrap", {2147483000, 0, 600, 10}, {2147483300, 0, 300, 10}, 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(intersectionOverUnion(c.a, c.b), c.expected) << c.what;
    // The measure is symmetric, so the arguments are swapped to catch a special case handled on
    // one side only.
    EXPECT_DOUBLE_EQ(intersectionOverUnion(c.b, c.a), c.expected) << c.what << " (swapped)";
  }
}

TEST(IntersectionOverUnion, CentredBoxesMatchTheirEdges) {
  const BoxEdges centred = tallyrig::edgesOfCentred(0.5, 0.5, 0.2, 0.4);
  EXPECT_DOUBLE_EQ(centred.left, 0.4);
  EXPECT_DOUBLE_EQ(centred.bottom, 0.7);
  // The second box is the right half of the first: 0.1 x 0.4 over 0.2 x 0.4 is 0.5. A tolerance is
  // used because these fractions are not exact in binary.
  EXPECT_NEAR(intersectionOverUnion(centred, BoxEdges{0.5, 0.3, 0.6, 0.7}), 0.5, 1e-12);
}

}  // namespace
