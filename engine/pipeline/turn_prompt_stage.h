// The frame's turn-prompt step around the detector: whether recognised cards lie in
// the user's own area, the text check of an emission and the event it adds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/pixel_rect.h"
#include "config/norm_rect.h"
#include "pipeline/turn_prompt_detector.h"
#include "recognition/postprocess/card_detection.h"

namespace tallyrig::pipeline {

// Whether any card's box, rounded half up to pixels, overlaps dealerArea (pixels)
// with a positive width and height.
bool cardsInArea(const std::vector<postprocess::CardDetection>& cards, const PixelRect& dealerArea,
                 int32_t frameWidth, int32_t frameHeight);

// The rectangle the text check reads: the hit capsule when asked for and not empty,
// else the searched rectangle.
PixelRect textCheckRect(const TurnPromptResult& result, bool capsuleRegion);

// The result of a revoked emission: nothing emitted, armed, no hits.
void markTextMismatch(TurnPromptResult& result);

// {"name": event, "properties": {"roi_source", "x", "y", "width", "height"}} as
// compact JSON text.
std::string turnPromptEventJson(const TurnPromptResult& result);

}  // namespace tallyrig::pipeline
