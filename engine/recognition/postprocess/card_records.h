// Recognised cards as the objects of the frame result's "recognized" array.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recognition/postprocess/card_detection.h"

namespace tallyrig::postprocess {

// The label without its colour letter: "RA" -> "A", "BK" -> "K"; one-byte labels and
// others stay whole; null gives "".
std::string baseCardOf(const char* label);

nlohmann::ordered_json detectionToJson(const CardDetection& card);

nlohmann::ordered_json detectionsToJson(const std::vector<CardDetection>& cards);

}  // namespace tallyrig::postprocess
