#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "recognition/detector/letterbox.h"
#include "recognition/detector/letterbox_tensor.h"
#include "support/synthetic_frame.h"

namespace {
using tallyrig::detector::computeLetterbox;
using tallyrig::detector::Letterbox;
using tallyrig::detector::ModelSpec;
using tallyrig::detector::writeLetterboxedTensor;
using tallyrig::testing::SyntheticFrame;

ModelSpec specOf(int32_t width, int32_t height) { return {width, height, "", ""}; }

TEST(Letterbox, FitsCentredWithOddPixelRightAndBottom) {
  struct Case {
    int32_t srcW, srcH, dstW, dstH;
    float scale;
    int32_t scaledW, scaledH, left, top, right, bottom;
  };
  const Case cases[] = {
      {1280, 720, 640, 640, 0.5f, 640, 360, 0, 140, 0, 140},
      {720, 1280, 640, 640, 0.5f, 360, 640, 140, 0, 140, 0},
      {1280, 640, 1280, 640, 1.0f, 1280, 640, 0, 0, 0, 0},
      {100, 50, 320, 320, 3.2f, 320, 160, 0, 80, 0, 80},
      {640, 301, 640, 640, 1.0f, 640, 301, 0, 169, 0, 170},
      {301, 640, 640, 640, 1.0f, 301, 640, 169, 0, 170, 0},
  };
  for (const Case& c : cases) {
    const Letterbox box = computeLetterbox(c.srcW, c.srcH, specOf(c.dstW, c.dstH));
    SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH);
    EXPECT_FLOAT_EQ(box.scale, c.scale);
    EXPECT_EQ(box.scaledWidth, c.scaledW);
    EXPECT_EQ(box.scaledHeight, c.scaledH);
    EXPECT_EQ(box.padLeft, c.left);
    EXPECT_EQ(box.padTop, c.top);
    EXPECT_EQ(box.padRight, c.right);
    EXPECT_EQ(box.padBottom, c.bottom);
    EXPECT_EQ(box.srcWidth, c.srcW);
    EXPECT_EQ(box.srcHeight, c.srcH);
    EXPECT_EQ(box.dstWidth, c.dstW);
    EXPECT_EQ(box.dstHeight, c.dstH);
  }
}

TEST(Letterbox, NonPositiveSizesGiveScaleOneAndZeros) {
  const int32_t sizes[][4] = {{0, 720, 640, 640}, {1280, -1, 640, 640}, {1280, 720, 0, 640}, {1280, 720, 640, -5}};
  for (const auto& s : sizes) {
    const Letterbox box = computeLetterbox(s[0], s[1], specOf(s[2], s[3]));
    EXPECT_EQ(box.scale, 1.0f);
    EXPECT_EQ(box.scaledWidth + box.scaledHeight + box.padLeft + box.padTop + box.padRight + box.padBottom, 0);
    EXPECT_EQ(box.srcWidth + box.srcHeight + box.dstWidth + box.dstHeight, 0);
  }
}

// Plain per-pixel form of the documented mapping, to compare the one-pass writer with.
std::vector<float> referenceTensor(const tallyrig::FrameInput& frame, const Letterbox& box,
                                   int32_t tensorW, int32_t tensorH) {
  const size_t plane = static_cast<size_t>(tensorW) * tensorH;
  std::vector<float> tensor(3 * plane, 0.0f);
  const float inverseScale = 1.0f / box.scale;
  for (int32_t ty = 0; ty < tensorH; ++ty) {
    for (int32_t tx = 0; tx < tensorW; ++tx) {
      if (tx < box.padLeft || tx >= box.padLeft + box.scaledWidth || ty < box.padTop ||
          ty >= box.padTop + box.scaledHeight) {
        continue;
      }
      const long sx = std::clamp<long>(std::lround(inverseScale * static_cast<float>(tx - box.padLeft)), 0, frame.width - 1);
      const long sy = std::clamp<long>(std::lround(inverseScale * static_cast<float>(ty - box.padTop)), 0, frame.height - 1);
      const uint8_t* pixel = frame.pixels + sy * frame.rowStride + 4 * sx;
      for (int c = 0; c < 3; ++c) tensor[c * plane + ty * tensorW + tx] = pixel[c] * (1.0f / 255.0f);
    }
  }
  return tensor;
}

TEST(LetterboxTensor, KnownPixelLandsAtItsTensorIndex) {
  struct Case {
    int32_t frameW, frameH, tensorW, tensorH;
    int32_t pixelX, pixelY;    // the one coloured frame pixel
    int32_t tensorX, tensorY;  // a tensor pixel that samples it
  };
  const Case cases[] = {
      {1280, 720, 640, 640, 100, 200, 50, 240},   // scale 0.5, 140 rows of padding on top
      {320, 320, 320, 320, 7, 311, 7, 311},       // same size: identity
      {160, 80, 320, 320, 10, 5, 20, 90},         // scale 2, 80 rows of padding on top
      {1280, 640, 1280, 640, 1279, 639, 1279, 639},
      {300, 640, 640, 640, 0, 0, 170, 0},         // 170 columns of padding on the left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameW << "x" << c.frameH << " pixel " << c.pixelX << "," << c.pixelY);
    SyntheticFrame frame = SyntheticFrame::tight(c.frameW, c.frameH);
    frame.fillRect(c.pixelX, c.pixelY, 1, 1, {255, 128, 3});
    const Letterbox box = computeLetterbox(c.frameW, c.frameH, specOf(c.tensorW, c.tensorH));
    std::vector<float> tensor(3 * static_cast<size_t>(c.tensorW) * c.tensorH, -1.0f);
    writeLetterboxedTensor(frame.input(), box, c.tensorW, c.tensorH, tensor.data());
    const size_t plane = static_cast<size_t>(c.tensorW) * c.tensorH;
    const size_t at = static_cast<size_t>(c.tensorY) * c.tensorW + c.tensorX;
    EXPECT_FLOAT_EQ(tensor[at], 1.0f);
    EXPECT_FLOAT_EQ(tensor[plane + at], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(tensor[2 * plane + at], 3.0f / 255.0f);
    EXPECT_EQ(tensor, referenceTensor(frame.input(), box, c.tensorW, c.tensorH));
  }
}

TEST(LetterboxTensor, MatchesPlainMappingOnRandomFramesWithWideRowStride) {
  std::mt19937 random(20261231);
  const int32_t sizes[][4] = {{1280, 720, 640, 640}, {333, 97, 320, 320}, {1920, 1080, 1280, 640}, {50, 400, 640, 640}};
  for (const auto& s : sizes) {
    SyntheticFrame frame = SyntheticFrame::tight(s[0], s[1], 4 * s[0] + 12);
    for (int32_t y = 0; y < s[1]; ++y) {
      for (int32_t x = 0; x < s[0]; ++x) {
        frame.fillRect(x, y, 1, 1, {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                static_cast<uint8_t>(random())});
      }
    }
    const Letterbox box = computeLetterbox(s[0], s[1], specOf(s[2], s[3]));
    const std::vector<float> expected = referenceTensor(frame.input(), box, s[2], s[3]);
    // Large tensors are split over threads by rows; every split writes the same values.
    for (int32_t threads : {1, 3, 4}) {
      std::vector<float> tensor(3 * static_cast<size_t>(s[2]) * s[3], -1.0f);
      writeLetterboxedTensor(frame.input(), box, s[2], s[3], tensor.data(), threads);
      EXPECT_EQ(tensor, expected) << s[0] << "x" << s[1] << " on " << threads << " threads";
    }
  }
}

TEST(LetterboxTensor, EmptyLetterboxGivesAllZero) {
  SyntheticFrame frame = SyntheticFrame::tight(4, 4);
  frame.fillRect(0, 0, 4, 4, {255, 255, 255});
  std::vector<float> tensor(3 * 8 * 8, -1.0f);
  writeLetterboxedTensor(frame.input(), Letterbox{}, 8, 8, tensor.data());
  EXPECT_EQ(tensor, std::vector<float>(3 * 8 * 8, 0.0f));
}

}  // namespace
