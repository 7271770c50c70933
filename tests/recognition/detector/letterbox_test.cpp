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

// Plain per-pixel form of the documented mapping, to compare the one-pass writer with:
// nearest sampling at a scale of 1 or more, bilinear (in double precision) when shrinking.
double bilinearPosition(int32_t tensorPos, int32_t pad, float scale, int32_t size) {
  const double position = (tensorPos - pad + 0.5) / static_cast<double>(scale) - 0.5;
  return std::clamp(position, 0.0, static_cast<double>(size - 1));
}

float referenceValue(const tallyrig::FrameInput& frame, const Letterbox& box, int32_t tx, int32_t ty, int channel) {
  const auto at = [&](long x, long y) { return static_cast<double>(frame.pixels[y * frame.rowStride + 4 * x + channel]); };
  if (box.scale >= 1.0f) {
    const float inverseScale = 1.0f / box.scale;
    const long sx = std::clamp<long>(std::lround(inverseScale * static_cast<float>(tx - box.padLeft)), 0, frame.width - 1);
    const long sy = std::clamp<long>(std::lround(inverseScale * static_cast<float>(ty - box.padTop)), 0, frame.height - 1);
    return static_cast<float>(at(sx, sy)) * (1.0f / 255.0f);
  }
  const double px = bilinearPosition(tx, box.padLeft, box.scale, frame.width);
  const double py = bilinearPosition(ty, box.padTop, box.scale, frame.height);
  const long x0 = static_cast<long>(px), y0 = static_cast<long>(py);
  const long x1 = std::min<long>(x0 + 1, frame.width - 1), y1 = std::min<long>(y0 + 1, frame.height - 1);
  const double fx = px - x0, fy = py - y0;
  const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
  const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
  return static_cast<float>((top * (1 - fy) + bottom * fy) / 255.0);
}

std::vector<float> referenceTensor(const tallyrig::FrameInput& frame, const Letterbox& box,
                                   int32_t tensorW, int32_t tensorH) {
  const size_t plane = static_cast<size_t>(tensorW) * tensorH;
  std::vector<float> tensor(3 * plane, 0.0f);
  for (int32_t ty = 0; ty < tensorH; ++ty) {
    for (int32_t tx = 0; tx < tensorW; ++tx) {
      if (tx < box.padLeft || tx >= box.padLeft + box.scaledWidth || ty < box.padTop ||
          ty >= box.padTop + box.scaledHeight) {
        continue;
      }
      for (int c = 0; c < 3; ++c) tensor[c * plane + ty * tensorW + tx] = referenceValue(frame, box, tx, ty, c);
    }
  }
  return tensor;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
  float largest = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
  return largest;
}

TEST(LetterboxTensor, KnownPixelLandsAtItsTensorIndex) {
  struct Case {
    int32_t frameW, frameH, tensorW, tensorH;
    int32_t pixelX, pixelY;    // the one coloured frame pixel
    int32_t tensorX, tensorY;  // a tensor pixel that samples it
  };
  const Case cases[] = {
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

// Halving a frame puts each tensor pixel's centre between four frame pixels, so a 2 x 2
// block lands whole in one tensor pixel and a lone pixel gives it a quarter of its value.
TEST(LetterboxTensor, ShrinkingBlendsTheFramePixelsAroundEachCentre) {
  SyntheticFrame frame = SyntheticFrame::tight(1280, 720);
  frame.fillRect(100, 200, 2, 2, {255, 0, 0});
  frame.fillRect(300, 400, 1, 1, {0, 255, 0});
  const Letterbox box = computeLetterbox(1280, 720, specOf(640, 640));
  std::vector<float> tensor(3 * 640 * 640, -1.0f);
  writeLetterboxedTensor(frame.input(), box, 640, 640, tensor.data());
  const size_t plane = 640 * 640;
  EXPECT_FLOAT_EQ(tensor[(140 + 100) * 640 + 50], 1.0f);
  EXPECT_FLOAT_EQ(tensor[plane + (140 + 200) * 640 + 150], 0.25f);
  EXPECT_FLOAT_EQ(tensor[plane + (140 + 200) * 640 + 151], 0.0f);
}

// A stroke one pixel wide must reach the tensor wherever it stands: nearest sampling at a
// scale of 0.59 skips two columns in five, and an 8 that loses a stroke is read as a 6 or a 9.
TEST(LetterboxTensor, OnePixelStrokeSurvivesShrinkingAtEveryPosition) {
  const Letterbox box = computeLetterbox(1920, 1080, specOf(1280, 640));
  ASSERT_LT(box.scale, 0.6f);
  std::vector<float> tensor(3 * 1280 * 640);
  for (int32_t x = 500; x < 520; ++x) {
    SyntheticFrame frame = SyntheticFrame::tight(1920, 1080);
    frame.fillRect(x, 0, 1, 1080, {255, 255, 255});
    writeLetterboxedTensor(frame.input(), box, 1280, 640, tensor.data(), 4);
    const size_t row = static_cast<size_t>(320) * 1280;
    const float brightest = *std::max_element(tensor.begin() + row, tensor.begin() + row + 1280);
    EXPECT_GT(brightest, 0.15f) << "stroke at column " << x;
  }
}

TEST(LetterboxTensor, MatchesPlainMappingOnRandomFramesWithWideRowStride) {
  std::mt19937 random(20261231);
  const int32_t sizes[][4] = {{1280, 720, 640, 640}, {333, 97, 320, 320}, {1920, 1080, 1280, 640}, {50, 400, 640, 640}, {2560, 1440, 1280, 640}};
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
    std::vector<float> oneThread(3 * static_cast<size_t>(s[2]) * s[3], -1.0f);
    writeLetterboxedTensor(frame.input(), box, s[2], s[3], oneThread.data());
    // Shrinking places and blends in single precision, the reference in double: a few
    // hundredths of one grey level apart.
    EXPECT_LE(largestDifference(oneThread, expected), box.scale < 1.0f ? 1e-4f : 0.0f) << s[0] << "x" << s[1];
    // Large tensors are split over threads by rows; every split writes the same values.
    for (int32_t threads : {3, 4}) {
      std::vector<float> tensor(3 * static_cast<size_t>(s[2]) * s[3], -1.0f);
      writeLetterboxedTensor(frame.input(), box, s[2], s[3], tensor.data(), threads);
      EXPECT_EQ(tensor, oneThread) << s[0] << "x" << s[1] << " on " << threads << " threads";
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
