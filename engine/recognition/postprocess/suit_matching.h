// Suit and wild-joker matching over one frame's recognised cards: the detector knows a
// card's colour and rank only, so the suit comes from the marker beside the rank glyph.
#pragma once

#include <vector>

#include "common/frame_input.h"
#include "recognition/postprocess/card_detection.h"
#include "recognition/postprocess/suit_marker_segmentation.h"
#include "config/card_suit_settings.h"

namespace tallyrig::postprocess {

// Sets `suit` and `wild_joker` of each card (bounds as fractions of `frame`) and, with
// `recordSuitDetails`, its `suitMatch`. `segmenter` may be null.
void matchSuits(const FrameInput& frame, std::vector<CardDetection>& detections,
                const config::CardSuitSettings& settings, bool recordSuitDetails,
                const SuitSegmenter* segmenter = nullptr);

}  // namespace tallyrig::postprocess
