/*
 * Fits a source picture into the model input at one common scale and splits the leftover space
 * into padding.
 */
#include "recognition/detector/letterbox.h"

#include <algorithm>

namespace tallyrig::detector {

Letterbox computeLetterbox(int32_t srcWidth, int32_t srcHeight, const ModelSpec& spec) {
  Letterbox box;
  // Guards the divisions below; a non-positive size returns the default Letterbox.
  if (srcWidth <= 0 || srcHeight <= 0 || spec.inputWidth <= 0 || spec.inputHeight <= 0) return box;
  box.scale = std::min(static_cast<float>(spec.inputWidth) / static_cast<float>(srcWidth),
                       static_cast<float>(spec.inputHeight) / static_cast<float>(srcHeight));
  box.scaledWidth = static_cast<int32_t>(box.scale * static_cast<float>(srcWidth));
  box.scaledHeight = static_cast<int32_t>(box.scale * static_cast<float>(srcHeight));
  box.padLeft = (spec.inputWidth - box.scaledWidth) / 2;
  box.padTop = (spec.inputHeight - box.scaledHeight) / 2;
  // The remainder goes right and bottom, so the parts add up exactly: 640x427 in 640x640 leaves
  // 213 rows, 106 above and 107 below.
  box.padRight = spec.inputWidth - box.scaledWidth - box.padLeft;
  box.padBottom = spec.inputHeight - box.scaledHeight - box.padTop;
  box.srcWidth = srcWidth;
  box.srcHeight = srcHeight;
  box.dstWidth = spec.inputWidth;
  box.dstHeight = spec.inputHeight;
  return box;
}

}  // namespace tallyrig::detector
