// Turns an RGBA frame into a detector's float input in one pass: the frame is placed in
// its letterbox, the border is zero, and the tensor holds the R, G and B planes (NCHW,
// [1, 3, H, W]) with values / 255. Every tensor pixel outside the letterboxed area is 0.
//
// At a scale of 1 or more, tensor pixel (tx, ty) inside the letterboxed area reads frame
// pixel (round(s x (tx - padLeft)), round(s x (ty - padTop))) with s = 1 / scale in single
// precision, rounded half away from zero and clamped to the frame (nearest sampling; a
// scale of 1 is an exact copy).
//
// At a scale under 1 it is bilinear: along each axis the tensor pixel's centre falls at
// frame position p = (t - pad + 0.5) x s - 0.5, clamped to 0 .. size - 1, and the value
// blends pixels floor(p) and floor(p) + 1 (the last pixel at the edge) by the fraction
// of p, columns first, then rows. Shrinking by nearest sampling would drop whole rows
// and columns of the frame, and with them the thin strokes of small figures.
//
// The trained models are fed exactly this picture (tools/synth/capture.py draws it the same way).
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
