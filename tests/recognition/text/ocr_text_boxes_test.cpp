/*
 * Checks how a map of text probabilities becomes text boxes: which blobs count, how far their
 * rectangles grow, and how these are cut and scaled to source pixels. The tests paint rectangles
 * into a Map and pass it to extractTextBoxes through boxes(). Without arguments, boxes() uses the
 * map's own size for the resized picture and the source, so scaling stays out of the result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/text/ocr_text_boxes.h"

namespace {
using tallyrig::text::extractTextBoxes;
using tallyrig::text::OcrTextBox;

// Values are stored row by row, at y * width + x. fill() does no range check, so its corners must
// lie inside the map.
struct Map {
  Map(int width, int height, float value = 0.0F)
      : width(width), height(height), values(static_cast<size_t>(width) * height, value) {}
  // Fills pixels x0..x1, y0..y1 (inclusive).
  void fill(int x0, int y0, int x1, int y1, float value) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) values[static_cast<size_t>(y) * width + x] = value;
    }
  }
  std::vector<OcrTextBox> boxes(int resizedWidth, int resizedHeight, int sourceWidth,
                                int sourceHeight) const {
    // The map size goes in as height then width, while the two other size pairs are width first.
    return extractTextBoxes(values.data(), height, width, resizedWidth, resizedHeight, sourceWidth,
                            sourceHeight);
  }
  std::vector<OcrTextBox> boxes() const { return boxes(width, height, width, height); }
  int width;
  int height;
  std::vector<float> values;
};

TEST(ExtractTextBoxes, ThresholdAndScore) {
  struct Case {
    const char* name;
    float background;
    float blob;
    size_t boxes;
  };
  // There are two gates: a pixel must be strictly above 0.3 to belong to a blob, and the blob's
  // mean must then reach 0.6. A blob of 0.59 passes the first and fails the second.
  const Case cases[] = {{"0.3 everywhere is not above the threshold", 0.3F, 0.3F, 0},
                        {"mean 0.59 is below the score", 0.0F, 0.59F, 0},
                        {"mean 0.6 passes", 0.0F, 0.6F, 1},
                        {"certain text", 0.0F, 1.0F, 1}};
  for (const Case& c : cases) {
    Map map(64, 32, c.background);
    map.fill(10, 10, 40, 20, c.blob);
    EXPECT_EQ(map.boxes().size(), c.boxes) << c.name;
  }
}

TEST(ExtractTextBoxes, GrowsARectangleByAreaOverPerimeter) {
  Map map(64, 32);
  map.fill(20, 10, 30, 14, 1.0F);  // contour corners 10 x 4 apart
  const auto boxes = map.boxes();
  ASSERT_EQ(boxes.size(), 1U);
  // Area 10 x 4 = 40 over perimeter 2 x (10 + 4) = 28, doubled, is about 2.86 pixels on each side.
  const float grow = 2.0F * 40.0F / 28.0F;
  EXPECT_NEAR(boxes[0].x, 20.0F - grow, 1e-3);
  EXPECT_NEAR(boxes[0].y, 10.0F - grow, 1e-3);
  EXPECT_NEAR(boxes[0].width, 10.0F + 2 * grow, 1e-3);  // about 15.7
  EXPECT_NEAR(boxes[0].height, 4.0F + 2 * grow, 1e-3);  // about 9.7
  EXPECT_EQ(boxes[0].text, "");
}

TEST(ExtractTextBoxes, DropsThinBlobs) {
  Map map(64, 32);
  map.fill(10, 10, 40, 11, 1.0F);  // a side of 1 map pixel
  EXPECT_TRUE(map.boxes().empty());
}

TEST(ExtractTextBoxes, CutsBoxesAtTheResizedPicturesEdge) {
  Map map(64, 32);
  map.fill(40, 10, 63, 20, 1.0F);  // runs into the padding right of x 50
  const auto boxes = map.boxes(50, 32, 50, 32);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_FLOAT_EQ(boxes[0].x + boxes[0].width, 50.0F);
}

TEST(ExtractTextBoxes, ScalesBackToTheRectangle) {
  Map map(960, 128);
  map.fill(100, 40, 160, 60, 1.0F);
  // The blob lies inside both resized widths, so neither box is cut and the two differ only by the
  // factor 1920 / 960 = 2.
  const auto unscaled = map.boxes(480, 100, 480, 100);
  const auto halved = map.boxes(960, 100, 1920, 200);
  ASSERT_EQ(unscaled.size(), 1U);
  ASSERT_EQ(halved.size(), 1U);
  EXPECT_FLOAT_EQ(halved[0].x, 2 * unscaled[0].x);
  EXPECT_FLOAT_EQ(halved[0].y, 2 * unscaled[0].y);
  EXPECT_FLOAT_EQ(halved[0].width, 2 * unscaled[0].width);
  EXPECT_FLOAT_EQ(halved[0].height, 2 * unscaled[0].height);
}

TEST(ExtractTextBoxes, StopsAt3000Boxes) {
  Map map(400, 400);
  // Blobs of 5 x 5 with one empty pixel between them: 66 per row and 66 rows make 4356, well above
  // the limit.
  for (int y = 1; y + 5 < 400; y += 6) {
    for (int x = 1; x + 5 < 400; x += 6) map.fill(x, y, x + 4, y + 4, 1.0F);
  }
  EXPECT_EQ(map.boxes().size(), 3000U);
}

TEST(ExtractTextBoxes, BadArgumentsGiveNoBoxes) {
  // The map is full of certain text, so an empty result can come only from the bad argument.
  Map map(64, 32, 1.0F);
  EXPECT_TRUE(extractTextBoxes(nullptr, 32, 64, 64, 32, 64, 32).empty());
  EXPECT_TRUE(map.boxes(0, 32, 64, 32).empty());
  EXPECT_TRUE(map.boxes(64, 32, 64, 0).empty());
}

}  // namespace
