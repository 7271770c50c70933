// Diagnostics of suit and wild-joker matching for one card: the outcome and, per
// template attempt, what the segmentation saw and how close the templates came.
// Collected only when the caller asks for details; the pipeline never does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallyrig::postprocess {

struct NormBox {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

struct SuitCandidate {
  std::string key;         // "suit" or "wild_joker"
  std::string placement;   // "right" or "below"
  std::string colourMode;  // "red", "black" or "orange"
  NormBox roi;
  std::optional<NormBox> componentBox;
  float widthFactor = 0.0f;
  int32_t maskPixelCount = 0;
  int32_t componentCount = 0;
  int32_t eligibleComponentCount = 0;
  int32_t selectedPixelCount = 0;
  bool componentSelected = false;
  int32_t gridSide = 32;
  double maxMseExclusive = 0.0;
  std::optional<double> marginThreshold;  // only for key "suit"
  std::optional<double> bestDistance;
  std::optional<double> competingDistance;
  std::optional<double> margin;
  std::optional<std::string> suit;
  std::optional<std::string> reason;
  float heightFactor = 0.0f;
  std::string settingsSource;
  std::vector<std::string> touchedSides;
};

struct SuitMatchInfo {
  // "disabled_by_preprocess_lua", "not_applicable_joker", "wild_joker_matched",
  // "preclassified", "suit_matched" or "unknown".
  std::string status;
  std::optional<std::string> suit;
  bool wildJoker = false;
  bool wildJokerEnabled = false;
  std::string settingsSource;
  bool enabled = false;
  double maxMseExclusive = 0.0;
  int64_t elapsedMs = 0;
  std::vector<SuitCandidate> candidates;
};

}  // namespace tallyrig::postprocess
