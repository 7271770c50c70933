// One recognised card: the record shared by recognition, the frame result writer,
// the pipeline and the card-tracking input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "recognition/postprocess/suit_match_info.h"

namespace tallyrig::postprocess {

struct CardDetection {
  std::string label;  // "RA".."RK", "BA".."BK", "D" (big joker), "X" (small joker)
  float confidence = 0.0f;
  // Top-left corner and size as fractions of the picture the detector saw until
  // mapping, of the frame once post-processing has returned.
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  int32_t classId = 0;  // index into the label table; 26 = "D", 27 = "X"
  std::optional<std::string> track_id;
  std::optional<std::string> source_region_id;
  std::optional<std::string> source_area_type;
  std::optional<std::string> suit;  // "♥", "♦", "♠" or "♣"
  bool wild_joker = false;
  std::optional<SuitMatchInfo> suitMatch;  // only when details were asked for
};

}  // namespace tallyrig::postprocess
