// Input of the text recognition model: a crop scaled to height 48 keeping its aspect
// ratio, in the left of a tensor whose width is a multiple of 8, each value
// (pixel - 127.5) / 127.5 in B, G, R planes. MNN's image converter is not used here:
// OpenCV's bilinear resize (pixel-centre aligned) does the scaling.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/text/ocr_image_view.h"

namespace tallyrig::text {

inline constexpr int kRecInputHeight = 48;
inline constexpr int kRecMaxTargetWidth = 3200;
inline constexpr size_t kRecMaxBatchFloats = size_t{1} << 25;
// Tensor value of the padding: a pixel of 128 in every channel.
inline constexpr float kRecPaddingValue = (128.0F - 127.5F) * 0.007843138F;

struct OcrRecTensor {
  const float* data = nullptr;  // [1, 3, 48, width]
  int32_t width = 0;
  bool valid = false;
};

struct OcrRecBatch {
  const float* data = nullptr;  // count blocks of 3 x 48 x width floats, in crop order
  int32_t count = 0;
  int32_t width = 0;
  bool valid = false;
};

// Tensor width for a crop: ceil(width x 48 / height) within 1..3200, rounded up to a
// multiple of 8; 0 for a crop without pixels.
int recInputWidth(int width, int height);

// Whether crops whose tensor widths span minWidth..maxWidth go through one batch.
bool canBatchRecWidths(int minWidth, int maxWidth);

class OcrRecInput {
 public:
  static std::unique_ptr<OcrRecInput> create();
  static void destroy(std::unique_ptr<OcrRecInput>& input);

  ~OcrRecInput();
  OcrRecInput(const OcrRecInput&) = delete;
  OcrRecInput& operator=(const OcrRecInput&) = delete;

  bool prepareOne(const OcrImageView& crop, OcrRecTensor* out);
  // Every crop padded on the right to the widest one; refuses the whole batch when
  // any crop is unreadable or it would exceed 2^25 floats.
  bool prepareBatch(const std::vector<OcrImageView>& crops, OcrRecBatch* out);

 private:
  OcrRecInput();
  bool ensureTensor(int width);
  bool convert(const OcrImageView& crop, int targetWidth);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyrig::text
