// Sizes and values of the detection and recognition input tensors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recognition/text/ocr_det_input.h"
#include "recognition/text/ocr_rec_input.h"

namespace {
using tallyrig::text::canBatchRecWidths;
using tallyrig::text::kRecPaddingValue;
using tallyrig::text::OcrDetInput;
using tallyrig::text::OcrDetTensor;
using tallyrig::text::OcrImageView;
using tallyrig::text::OcrRecBatch;
using tallyrig::text::OcrRecInput;
using tallyrig::text::OcrRecTensor;
using tallyrig::text::recInputWidth;

// A picture of one colour, 4 bytes per pixel.
struct Picture {
  Picture(int width, int height, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30)
      : width(width), height(height), pixels(static_cast<size_t>(width) * height * 4) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = r;
      pixels[i + 1] = g;
      pixels[i + 2] = b;
      pixels[i + 3] = 255;
    }
  }
  // Borrows the pixels, so the Picture must outlive the view. Rows are packed: the stride is
  // exactly 4 bytes per pixel.
  OcrImageView view() const { return OcrImageView{pixels.data(), width, height, width * 4}; }
  int width;
  int height;
  std::vector<uint8_t> pixels;
};

// The crop is scaled to height 48 and the width rounded up to a multiple of 8. 100 x 20 gives 48 *
// 100 / 20 = 240; 10 x 48 stays 10 wide and becomes 16. 5000 x 10 would need 24000 and is capped
// at 3200, while 1 x 1000 still gets the least width, 8. A zero side gives 0.
TEST(RecInputWidth, RoundsTheScaledWidthUpToEight) {
  struct Case {
    int width, height, expected;
  };
  const Case cases[] = {{100, 20, 240}, {10, 48, 16},  {5000, 10, 3200}, {3, 1, 144},
                        {1, 1000, 8},   {48, 48, 48},  {0, 10, 0},       {10, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(recInputWidth(c.width, c.height), c.expected) << c.width << " x " << c.height;
  }
}

// The wider crop may be at most 1.5 times the narrower: 240 allows up to 360, so 320 fits, but 200
// allows only 300. Widths of zero or below never batch.
TEST(CanBatchRecWidths, WithinOneAndAHalf) {
  struct Case {
    int minWidth, maxWidth;
    bool batch;
  };
  const Case cases[] = {{240, 320, true}, {200, 320, false}, {320, 320, true},
                        {0, 320, false},  {240, 0, false},   {-8, 16, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(canBatchRecWidths(c.minWidth, c.maxWidth), c.batch) << c.minWidth << ".." << c.maxWidth;
  }
}

// Only pictures longer than 960 are scaled; smaller ones keep their size. Each side of the tensor
// is then rounded up to a multiple of 32: 1920 x 200 is halved to 960 x 100, and the height of 100
// becomes 128.
TEST(OcrDetInputPrepare, ScalesTheLongerSideTo960AndAlignsTo32) {
  struct Case {
    int width, height;
    int resizedWidth, resizedHeight, tensorWidth, tensorHeight;
  };
  const Case cases[] = {{1920, 200, 960, 100, 960, 128},
                        {500, 20, 500, 20, 512, 32},
                        {1, 1, 1, 1, 32, 32},
                        {200, 1920, 100, 960, 128, 960},
                        {960, 540, 960, 540, 960, 544}};
  auto input = OcrDetInput::create();
  for (const Case& c : cases) {
    const Picture picture(c.width, c.height);
    OcrDetTensor tensor;
    ASSERT_TRUE(input->prepare(picture.view(), &tensor)) << c.width << " x " << c.height;
    EXPECT_EQ(tensor.resizedWidth, c.resizedWidth);
    EXPECT_EQ(tensor.resizedHeight, c.resizedHeight);
    EXPECT_EQ(tensor.tensorWidth, c.tensorWidth);
    EXPECT_EQ(tensor.tensorHeight, c.tensorHeight);
    EXPECT_TRUE(tensor.valid);
  }
}

// A 40 x 20 picture gives a 64 x 32 tensor, so columns 40..63 and rows 20..31 are padding. Padding
// is a black pixel put through the same normalisation, hence -mean * normal and not 0.
TEST(OcrDetInputPrepare, NormalisesBgrPlanesAndPadsWithZeroPixels) {
  const Picture picture(40, 20);  // R 10, G 20, B 30
  auto input = OcrDetInput::create();
  OcrDetTensor tensor;
  ASSERT_TRUE(input->prepare(picture.view(), &tensor));
  const size_t plane = static_cast<size_t>(tensor.tensorWidth) * tensor.tensorHeight;
  const float mean[3] = {123.675F, 116.28F, 103.53F};
  const float normal[3] = {0.017124753F, 0.017507002F, 0.017429193F};
  // The picture is stored as R, G, B, while the planes come out as B, G, R; the mean and factor of
  // index c belong to plane c in that order.
  const float bgr[3] = {30, 20, 10};
  for (int c = 0; c < 3; ++c) {
    const float* p = tensor.data + plane * c;
    EXPECT_FLOAT_EQ(p[0], (bgr[c] - mean[c]) * normal[c]) << c;
    EXPECT_FLOAT_EQ(p[39], (bgr[c] - mean[c]) * normal[c]) << c;
    EXPECT_FLOAT_EQ(p[40], -mean[c] * normal[c]) << "right padding " << c;
    EXPECT_FLOAT_EQ(p[20 * tensor.tensorWidth], -mean[c] * normal[c]) << "bottom padding " << c;
  }
}

TEST(OcrDetInputPrepare, RefusesUnreadablePicturesAndReusesTheTensor) {
  auto input = OcrDetInput::create();
  const Picture picture(50, 10);
  OcrImageView narrowStride = picture.view();
  // One byte short of the 200 that 50 pixels need, so a row could not hold its own pixels.
  narrowStride.rowStride = 4 * narrowStride.width - 1;
  OcrDetTensor tensor;
  EXPECT_FALSE(input->prepare(narrowStride, &tensor));
  EXPECT_FALSE(tensor.valid);
  EXPECT_FALSE(input->prepare(OcrImageView{nullptr, 50, 10, 200}, &tensor));
  EXPECT_FALSE(input->prepare(OcrImageView{picture.pixels.data(), 0, 10, 200}, &tensor));

  const Picture similar(60, 12);  // also a 64 x 32 tensor
  const Picture larger(70, 40);   // a 96 x 64 tensor
  ASSERT_TRUE(input->prepare(picture.view(), &tensor));
  const float* first = tensor.data;
  ASSERT_TRUE(input->prepare(similar.view(), &tensor));
  // The same address and a creation count of 1 show that a second picture with equal tensor sizes
  // reuses the tensor. Keep no pointer to earlier values across a prepare: they are overwritten.
  EXPECT_EQ(tensor.data, first);
  EXPECT_EQ(input->tensorCreations(), 1);
  ASSERT_TRUE(input->prepare(larger.view(), &tensor));
  EXPECT_EQ(input->tensorCreations(), 2);
}

TEST(OcrRecInputPrepareOne, FillsTheLeftAndPadsTheRest) {
  auto input = OcrRecInput::create();
  const Picture crop(3, 1);  // target 144, tensor 144
  OcrRecTensor tensor;
  ASSERT_TRUE(input->prepareOne(crop.view(), &tensor));
  EXPECT_EQ(tensor.width, 144);

  const Picture line(100, 20);  // target 240
  ASSERT_TRUE(input->prepareOne(line.view(), &tensor));
  EXPECT_EQ(tensor.width, 240);
  // Floats in one colour plane. Plane 0 starts at 0, plane 2 at 2 * plane.
  const size_t plane = 48 * 240;
  EXPECT_FLOAT_EQ(tensor.data[0], (30.0F - 127.5F) * 0.007843138F);            // blue
  EXPECT_FLOAT_EQ(tensor.data[2 * plane], (10.0F - 127.5F) * 0.007843138F);     // red
  // Last column of the last row in the blue plane. The target fills all 240 columns, so this is
  // picture and not padding.
  EXPECT_FLOAT_EQ(tensor.data[47 * 240 + 239], (30.0F - 127.5F) * 0.007843138F);

  const Picture tall(1, 1000);  // target 1, tensor 8
  ASSERT_TRUE(input->prepareOne(tall.view(), &tensor));
  EXPECT_EQ(tensor.width, 8);
  // Only column 0 holds picture; columns 1..7 fill up the tensor.
  EXPECT_FLOAT_EQ(tensor.data[1], kRecPaddingValue);
  EXPECT_FLOAT_EQ(tensor.data[7], kRecPaddingValue);

  EXPECT_FALSE(input->prepareOne(OcrImageView{nullptr, 3, 1, 12}, &tensor));
  EXPECT_FALSE(tensor.valid);
}

// All crops share the width of the widest, here 100 rounded up to 104. The narrow crop is not
// stretched: columns 0..9 hold its picture and 10..103 the padding value.
TEST(OcrRecInputPrepareBatch, PadsEveryCropToTheWidest) {
  auto input = OcrRecInput::create();
  const Picture narrow(10, 48, 200, 200, 200);  // width 16
  const Picture wide(100, 48);                  // width 104
  OcrRecBatch batch;
  ASSERT_TRUE(input->prepareBatch({narrow.view(), wide.view()}, &batch));
  EXPECT_EQ(batch.count, 2);
  EXPECT_EQ(batch.width, 104);
  // Floats in one crop's three planes, and so the offset of the second crop. Its column 99 is the
  // last one with picture.
  const size_t block = 3 * 48 * 104;
  EXPECT_FLOAT_EQ(batch.data[0], (200.0F - 127.5F) * 0.007843138F);
  EXPECT_FLOAT_EQ(batch.data[10], kRecPaddingValue);
  EXPECT_FLOAT_EQ(batch.data[103], kRecPaddingValue);
  EXPECT_FLOAT_EQ(batch.data[block + 99], (30.0F - 127.5F) * 0.007843138F);

  EXPECT_FALSE(input->prepareBatch({}, &batch));
  // One unreadable crop refuses the whole batch, even when the others are good.
  EXPECT_FALSE(input->prepareBatch({narrow.view(), OcrImageView{nullptr, 5, 5, 20}}, &batch));
  EXPECT_FALSE(batch.valid);
}

// The limit is 33,554,432 floats. 72 crops take 72 * 460,800 = 33,177,600 and fit; a 73rd would
// make 33,638,400. The 100 crops of the first call need 46,080,000 and are refused.
TEST(OcrRecInputPrepareBatch, CapsTheBatchAtTwoToThe25Floats) {
  auto input = OcrRecInput::create();
  const Picture longLine(3200, 48);  // width 3200: 460,800 floats a crop
  OcrRecBatch batch;
  EXPECT_FALSE(input->prepareBatch(std::vector<OcrImageView>(100, longLine.view()), &batch));
  ASSERT_TRUE(input->prepareBatch(std::vector<OcrImageView>(72, longLine.view()), &batch));
  EXPECT_EQ(batch.count, 72);
  EXPECT_EQ(batch.width, 3200);
}

}  // namespace
