// Normalised rectangles turned into pixel rectangles of a frame, always clamped to
// the frame (a rectangle outside it gets a zero width or height).
#pragma once

#include <cstdint>

#include "common/pixel_rect.h"
#include "config/norm_rect.h"

namespace tallyrig::config {

// Corner and size truncated separately; the far edge is the sum of the truncated
// corner and size. (0.0625, 0.25, 0.25, 0.5) on 1000 x 500 gives (62, 125, 250, 250).
PixelRect toPixelRect(const NormRect& rect, int32_t frameWidth, int32_t frameHeight);

// Every pixel the rectangle touches: near edges floored, far edges ceiled.
// (0.0625, 0.25, 0.25, 0.5) on 1000 x 500 gives (62, 125, 251, 250).
PixelRect toPixelRectFloorCeil(const NormRect& rect, int32_t frameWidth, int32_t frameHeight);

}  // namespace tallyrig::config
