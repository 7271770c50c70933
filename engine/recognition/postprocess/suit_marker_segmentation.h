// Finding a card's suit marker beside its rank glyph: a search box placed below the
// glyph (right of it for dealer-hand cards), a colour mask, the best connected
// component and its scaled picture on the 32 x 32 grid of 16 levels the templates use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_input.h"
#include "recognition/postprocess/suit_match_info.h"
#include "config/card_suit_settings.h"

namespace tallyrig::postprocess {

enum class SuitColourMode { Red = 1, Black = 2, Emblem = 3 };

const char* colourModeName(SuitColourMode mode);

inline constexpr int kSuitGridSide = 32;
inline constexpr int kSuitGridCells = kSuitGridSide * kSuitGridSide;

struct SuitFactorPair {
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const SuitFactorPair&) const = default;
};

struct SuitMarkerSegmentation {
  NormBox roi;
  std::optional<NormBox> componentBox;
  std::vector<int32_t> grid;  // 1,024 values 0..15, row-major; empty when no marker
  int32_t maskPixelCount = 0;
  int32_t componentCount = 0;
  int32_t eligibleComponentCount = 0;
  int32_t selectedPixelCount = 0;
  bool touchesLeft = false;
  bool touchesTop = false;
  bool touchesRight = false;
  bool touchesBottom = false;
  std::vector<std::string> touchedSides;  // "left", "top", "right", "bottom" in that order
  std::optional<std::string> reason;
};

// `glyph` is the rank glyph's box as fractions of the frame.
SuitMarkerSegmentation segmentSuitMarker(const FrameInput& frame, const NormBox& glyph,
                                         bool dealerHand, SuitFactorPair factors, SuitColourMode mode,
                                         const config::CardSuitSettings& settings);

// Stands in for segmentSuitMarker where a caller (a test) supplies its own.
using SuitSegmenter = std::function<SuitMarkerSegmentation(
    const FrameInput&, const NormBox&, bool, SuitFactorPair, SuitColourMode,
    const config::CardSuitSettings&)>;

}  // namespace tallyrig::postprocess
