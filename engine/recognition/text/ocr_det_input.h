// Input of the text detection model: the queried rectangle scaled so its longer side
// is at most 960 pixels, normalised per channel, in the top-left of a tensor whose
// sides are multiples of 32. MNN's image converter is not used here: OpenCV's
// bilinear resize (pixel-centre aligned, as the converter's matrix) does the scaling.
#pragma once

#include <cstdint>
#include <memory>

#include "recognition/text/ocr_image_view.h"

namespace tallyrig::text {

struct OcrDetTensor {
  const float* data = nullptr;  // [1, 3, tensorHeight, tensorWidth], B, G, R planes
  int32_t tensorWidth = 0;
  int32_t tensorHeight = 0;
  int32_t resizedWidth = 0;
  int32_t resizedHeight = 0;
  bool valid = false;
};

class OcrDetInput {
 public:
  static std::unique_ptr<OcrDetInput> create();
  static void destroy(std::unique_ptr<OcrDetInput>& input);

  ~OcrDetInput();
  OcrDetInput(const OcrDetInput&) = delete;
  OcrDetInput& operator=(const OcrDetInput&) = delete;

  bool prepare(const OcrImageView& view, OcrDetTensor* out);

  // How many tensors were created so far (reuse check).
  int tensorCreations() const;

 private:
  OcrDetInput();
  bool ensureTensor(int width, int height);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyrig::text
