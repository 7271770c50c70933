/*
 * Turns RGBA crops into the normalised float planes the recognition model reads. prepareOne sizes
 * a shared tensor, converts the crop into it and hands out a pointer to it. prepareBatch runs the
 * same conversion crop by crop through that tensor and gathers the blocks in a second buffer. The
 * returned pointers refer to these buffers, so a single result lasts until the next prepare call
 * of either kind, and a batch result until the next prepareBatch.
 */
#include "recognition/text/ocr_rec_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tallyrig::text {
namespace {

constexpr float kMean = 127.5F;
// This is 1/127.5, so pixel 0 maps to about -1 and pixel 255 to about 1.
constexpr float kNormal = 0.007843138F;
constexpr int kWidthAlign = 8;
constexpr std::array<int, 3> kSourceChannel{2, 1, 0};  // RGBA byte of the B, G, R planes

// The clamp works on the double, before the cast, so an extremely wide crop cannot overflow the
// int. The height must already be known to be at least 1. A 101x30 crop gives ceil(161.6) = 162.
int targetWidthFor(int width, int height) {
  const double target = std::ceil(static_cast<double>(width) * kRecInputHeight / height);
  return static_cast<int>(std::clamp(target, 1.0, static_cast<double>(kRecMaxTargetWidth)));
}

// Integer division rounds up: 162 becomes 169 / 8 * 8 = 168. The 3200 cap is itself a multiple of
// 8, so alignment cannot push a width past it.
int alignedWidth(int target) { return (target + kWidthAlign - 1) / kWidthAlign * kWidthAlign; }

}  // namespace

int recInputWidth(int width, int height) {
  if (width < 1 || height < 1) return 0;
  return alignedWidth(targetWidthFor(width, height));
}

// The ratio bounds the padding, since the narrowest tensor width is at least two thirds of the
// widest: 160 and 240 may share a batch, 160 and 248 may not.
bool canBatchRecWidths(int minWidth, int maxWidth) {
  if (minWidth <= 0 || maxWidth <= 0) return false;
  return static_cast<double>(minWidth) * 1.5 >= maxWidth;
}

struct OcrRecInput::Impl {
  cv::Mat tensor;  // [1, 3, 48, width] float32
  int tensorWidth = 0;
  cv::Mat resized;  // RGBA scratch of the scaled crop
  std::vector<float> batch;
};

OcrRecInput::OcrRecInput() : impl_(std::make_unique<Impl>()) {}
OcrRecInput::~OcrRecInput() = default;

std::unique_ptr<OcrRecInput> OcrRecInput::create() {
  return std::unique_ptr<OcrRecInput>(new OcrRecInput());
}

void OcrRecInput::destroy(std::unique_ptr<OcrRecInput>& input) { input.reset(); }

// Keeps the tensor while the width stays the same. The stored width is zeroed before allocating,
// so a failed allocation does not leave a width that describes no tensor.
bool OcrRecInput::ensureTensor(int width) {
  Impl& s = *impl_;
  if (!s.tensor.empty() && s.tensorWidth == width) return true;
  s.tensor.release();
  s.tensorWidth = 0;
  try {
    const std::array<int, 4> shape{1, 3, kRecInputHeight, width};
    s.tensor = cv::Mat(4, shape.data(), CV_32F);
  } catch (const std::exception&) {
    return false;
  }
  s.tensorWidth = width;
  return true;
}

// Scales the crop into the left targetWidth x 48 of the tensor; the rest is padding.
bool OcrRecInput::convert(const OcrImageView& crop, int targetWidth) {
  Impl& s = *impl_;
  try {
    // Wraps the crop's pixels without copying. The const_cast only satisfies the constructor; the
    // Mat is just read, as the source of the resize.
    const cv::Mat source(crop.height, crop.width, CV_8UC4, const_cast<uint8_t*>(crop.pixels),
                         static_cast<size_t>(crop.rowStride));
    cv::resize(source, s.resized, cv::Size(targetWidth, kRecInputHeight), 0, 0, cv::INTER_LINEAR);
    float* base = s.tensor.ptr<float>();
    if (base == nullptr) return false;
    const int width = s.tensorWidth;
    const size_t planeSize = static_cast<size_t>(width) * kRecInputHeight;
    for (int c = 0; c < 3; ++c) {
      for (int y = 0; y < kRecInputHeight; ++y) {
        float* row = base + planeSize * c + static_cast<size_t>(y) * width;
        const uint8_t* pixel = s.resized.ptr<uint8_t>(y) + kSourceChannel[c];
        for (int x = 0; x < targetWidth; ++x, pixel += 4) {
          row[x] = (static_cast<float>(*pixel) - kMean) * kNormal;
        }
        // The tensor is reused between crops, so the padding has to be rewritten each time or
        // pixels of an earlier, wider crop would remain there.
        std::fill(row + targetWidth, row + width, kRecPaddingValue);
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The output is cleared first, so after a failure it reads as not valid.
bool OcrRecInput::prepareOne(const OcrImageView& crop, OcrRecTensor* out) {
  if (out != nullptr) *out = OcrRecTensor{};
  if (!isReadable(crop)) return false;
  const int target = targetWidthFor(crop.width, crop.height);
  const int width = alignedWidth(target);
  if (!ensureTensor(width) || !convert(crop, target)) return false;
  if (out != nullptr) {
    out->data = impl_->tensor.ptr<float>();
    out->width = width;
    out->valid = true;
  }
  return true;
}

bool OcrRecInput::prepareBatch(const std::vector<OcrImageView>& crops, OcrRecBatch* out) {
  if (out != nullptr) *out = OcrRecBatch{};
  if (crops.empty()) return false;
  if (!std::all_of(crops.begin(), crops.end(), isReadable)) return false;
  int width = 0;
  for (const OcrImageView& crop : crops) width = std::max(width, recInputWidth(crop.width, crop.height));
  const size_t blockFloats = size_t{3} * kRecInputHeight * static_cast<size_t>(width);
  // At width 320 a block is 3 x 48 x 320 = 46080 floats, so 728 crops fit in 2^25 floats and 729
  // are refused.
  if (crops.size() * blockFloats > kRecMaxBatchFloats) return false;
  if (!ensureTensor(width)) return false;
  Impl& s = *impl_;
  try {
    s.batch.resize(crops.size() * blockFloats);
  } catch (const std::exception&) {
    return false;
  }
  for (size_t i = 0; i < crops.size(); ++i) {
    if (!convert(crops[i], targetWidthFor(crops[i].width, crops[i].height))) return false;
    // The next convert overwrites the tensor, so each block is copied out before moving on. The
    // tensor has the widest crop's width, which gives the blocks equal size.
    std::memcpy(s.batch.data() + i * blockFloats, s.tensor.ptr<float>(), blockFloats * sizeof(float));
  }
  if (out != nullptr) {
    out->data = s.batch.data();
    out->count = static_cast<int32_t>(crops.size());
    out->width = width;
    out->valid = true;
  }
  return true;
}

}  // namespace tallyrig::text
