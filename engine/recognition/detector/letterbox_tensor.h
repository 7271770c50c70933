// Turns an RGBA frame into a detector's float input in one pass: the frame is placed in
// its letterbox by nearest sampling, the border is zero, and the tensor holds the R, G
// and B planes (NCHW, [1, 3, H, W]) with values / 255.
//
// Tensor pixel (tx, ty) inside the letterboxed area reads frame pixel
// (round(s x (tx - padLeft)), round(s x (ty - padTop))) with s = 1 / scale in single
// precision, rounded half away from zero and clamped to the frame; every other tensor
// pixel is 0. The trained models are fed exactly this picture.
#pragma once

#include <cstdint>

#include "common/frame_input.h"
#include "recognition/detector/letterbox.h"

namespace tallyrig::detector {

// `tensor` holds 3 x tensorWidth x tensorHeight floats. The frame must be valid
// (pixels set, sizes positive, rowStride >= 4 x width); a letterbox reaching past the
// tensor is cut at its edges. A large tensor is written by up to `threads` threads.
void writeLetterboxedTensor(const FrameInput& frame, const Letterbox& letterbox,
                            int32_t tensorWidth, int32_t tensorHeight, float* tensor, int32_t threads = 1);

}  // namespace tallyrig::detector
