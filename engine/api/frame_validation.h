// The checks a fed frame passes before the pipeline sees it.
#pragma once

#include "tallyrig.h"

namespace tallyrig::api {

// The first failing check's reason ("frame_null", "pixels_null", "width_nonpositive",
// "height_nonpositive", "frame_too_large", "rowStride_too_large",
// "rowStride_too_small"), or null for a usable frame.
const char* invalidFrameReason(const EngineFrame* frame);

}  // namespace tallyrig::api
