// The frame result document: one compact JSON object per fed frame, every object's
// members in a fixed order.
#pragma once

#include <string>

#include "pipeline/frame_result.h"

namespace tallyrig::api {

// Throws nlohmann's type_error 316 for a text that is not valid UTF-8, and on
// allocation failure; tallyrig_feed reports both as code 8.
std::string serializeFrameResult(const pipeline::FrameResult& result);

}  // namespace tallyrig::api
