/*
 * Turns a borrowed RGBA picture into a normalised planar float tensor for text detection. prepare
 * works out the scaled size, rounds it up to the tensor size, has ensureTensor supply a buffer and
 * then fills one colour plane at a time. The tensor and the scaling scratch live in Impl and are
 * reused, so the pointer handed out refers to memory that a later prepare overwrites or replaces.
 */
#include "recognition/text/ocr_det_input.h"

#include <algorithm>
#include <array>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace tallyrig::text {
namespace {

constexpr double kLongestSide = 960.0;
constexpr int kTensorAlign = 32;
constexpr int kMinTensorSide = 32;
constexpr int kMaxTensorSide = 4000;

// Destination channels B, G, R: (pixel - mean) x normal.
constexpr std::array<float, 3> kMean{123.675F, 116.28F, 103.53F};
constexpr std::array<float, 3> kNormal{0.017124753F, 0.017507002F, 0.017429193F};
constexpr std::array<int, 3> kSourceChannel{2, 1, 0};  // RGBA byte of each plane

// Rounds up to a multiple of 32, then clamps: 500 becomes 512, 960 stays 960 and 1 becomes 32.
int tensorSideFor(int resized) {
  const int aligned = (resized + kTensorAlign - 1) / kTensorAlign * kTensorAlign;
  return std::clamp(aligned, kMinTensorSide, kMaxTensorSide);
}

}  // namespace

struct OcrDetInput::Impl {
  cv::Mat tensor;  // [1, 3, H, W] float32
  int tensorWidth = 0;
  int tensorHeight = 0;
  cv::Mat resized;  // RGBA scratch of the scaled picture
  int tensorCreations = 0;
};

OcrDetInput::OcrDetInput() : impl_(std::make_unique<Impl>()) {}
OcrDetInput::~OcrDetInput() = default;

std::unique_ptr<OcrDetInput> OcrDetInput::create() {
  return std::unique_ptr<OcrDetInput>(new OcrDetInput());
}

void OcrDetInput::destroy(std::unique_ptr<OcrDetInput>& input) { input.reset(); }

int OcrDetInput::tensorCreations() const { return impl_->tensorCreations; }

bool OcrDetInput::ensureTensor(int width, int height) {
  Impl& s = *impl_;
  if (!s.tensor.empty() && s.tensorWidth == width && s.tensorHeight == height) return true;
  // A failed allocation leaves an empty tensor and zero sizes, so the next call tries again.
  s.tensor.release();
  s.tensorWidth = 0;
  s.tensorHeight = 0;
  try {
    const std::array<int, 4> shape{1, 3, height, width};
    s.tensor = cv::Mat(4, shape.data(), CV_32F);
  } catch (const std::exception&) {
    return false;
  }
  s.tensorWidth = width;
  s.tensorHeight = height;
  ++s.tensorCreations;
  return true;
}

bool OcrDetInput::prepare(const OcrImageView& view, OcrDetTensor* out) {
  if (out != nullptr) *out = OcrDetTensor{};
  if (!isReadable(view)) return false;
  // Capped at 1.0 so small pictures are not enlarged. A 1920 x 1080 picture gets 0.5, hence 960 x
  // 540 inside a 960 x 544 tensor.
  const double scale = std::min(1.0, kLongestSide / std::max(view.width, view.height));
  // A very thin picture could scale to nothing: 5000 x 3 gives a height of 0.576, cut to 0 and
  // raised to 1.
  const int resizedWidth = std::max(1, static_cast<int>(view.width * scale));
  const int resizedHeight = std::max(1, static_cast<int>(view.height * scale));
  const int tensorWidth = tensorSideFor(resizedWidth);
  const int tensorHeight = tensorSideFor(resizedHeight);
  if (tensorWidth < resizedWidth || tensorHeight < resizedHeight) return false;
  if (!ensureTensor(tensorWidth, tensorHeight)) return false;

  Impl& s = *impl_;
  try {
    // The cast only satisfies cv::Mat's constructor; the caller's pixels are read, not written.
    const cv::Mat source(view.height, view.width, CV_8UC4, const_cast<uint8_t*>(view.pixels),
                         static_cast<size_t>(view.rowStride));
    const cv::Mat* scaled = &source;
    if (resizedWidth != view.width || resizedHeight != view.height) {
      cv::resize(source, s.resized, cv::Size(resizedWidth, resizedHeight), 0, 0,
                 cv::INTER_LINEAR);
      scaled = &s.resized;
    }
    float* base = s.tensor.ptr<float>();
    if (base == nullptr) return false;
    const size_t planeSize = static_cast<size_t>(tensorWidth) * tensorHeight;
    for (int c = 0; c < 3; ++c) {
      float* plane = base + planeSize * c;
      // Outside the picture the converter reads a pixel of 0 in every channel.
      const float padding = (0.0F - kMean[c]) * kNormal[c];
      for (int y = 0; y < tensorHeight; ++y) {
        float* row = plane + static_cast<size_t>(y) * tensorWidth;
        int x = 0;
        if (y < resizedHeight) {
          const uint8_t* pixel = scaled->ptr<uint8_t>(y) + kSourceChannel[c];
          for (; x < resizedWidth; ++x, pixel += 4) {
            row[x] = (static_cast<float>(*pixel) - kMean[c]) * kNormal[c];
          }
        }
        // x is resizedWidth beside the picture and 0 below it, so this one fill covers both
        // margins and no value from an earlier picture survives.
        std::fill(row + x, row + tensorWidth, padding);
      }
    }
    if (out != nullptr) {
      out->data = base;
      out->tensorWidth = tensorWidth;
      out->tensorHeight = tensorHeight;
      out->resizedWidth = resizedWidth;
      out->resizedHeight = resizedHeight;
      out->valid = true;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tallyrig::text
