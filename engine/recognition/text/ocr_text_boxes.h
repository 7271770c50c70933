// Text boxes from the detection model's probability map (differentiable
// binarisation post-processing): threshold, trace blobs, fit rotated rectangles,
// score by mean probability, grow outward, keep the large enough ones.
#pragma once

#include <vector>

#include "recognition/text/ocr_image_view.h"

namespace tallyrig::text {

inline constexpr size_t kMaxTextBoxes = 3000;

// `probabilities` is mapHeight rows of mapWidth floats; resized* is the size the
// picture had inside the tensor, source* the queried rectangle's size. Boxes come
// in the tracing order, in pixels of the rectangle, with empty texts.
std::vector<OcrTextBox> extractTextBoxes(const float* probabilities, int mapHeight, int mapWidth,
                                         int resizedWidth, int resizedHeight, int sourceWidth,
                                         int sourceHeight);

}  // namespace tallyrig::text
