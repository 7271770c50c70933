// Matching one card's suit marker against the built-in templates, with the search box
// widened or lengthened while the marker runs into its border.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recognition/postprocess/suit_marker_segmentation.h"

namespace tallyrig::postprocess {

inline constexpr const char* kHearts = "♥";
inline constexpr const char* kDiamonds = "♦";
inline constexpr const char* kSpades = "♠";
inline constexpr const char* kClubs = "♣";
inline constexpr const char* kWildJokerKey = "wild_joker";
inline constexpr const char* kSuitKey = "suit";

struct SuitTemplateResult {
  std::optional<std::string> suit;
  bool expandWidth = false;
  bool expandHeight = false;
};

// Mean squared difference between a 1,024-cell grid and template `index`.
double templateDistance(const std::vector<int32_t>& grid, int index);

// The top edge of a red marker: a dip in the middle is a heart, a point a diamond.
std::optional<std::string> checkRedShape(const std::vector<int32_t>& grid);

std::optional<std::string> decideRedSuit(double heartDistance, double diamondDistance, double margin,
                                         const std::vector<int32_t>& grid,
                                         const config::CardSuitSettings& settings);

// One attempt with one pair of search-box factors. `candidates` and `segmenter` may be null.
SuitTemplateResult matchSuitTemplate(const FrameInput& frame, const NormBox& glyph,
                                     SuitColourMode mode, bool dealerHand, const char* key,
                                     std::vector<SuitCandidate>* candidates, SuitFactorPair factors,
                                     const config::CardSuitSettings& settings,
                                     const SuitSegmenter* segmenter);

// Attempts from the placement's own factors, growing the box up to the settings'
// maxima while the marker touches its border; the last suit found wins.
std::optional<std::string> findSuitWithExpansion(const FrameInput& frame, const NormBox& glyph,
                                                 SuitColourMode mode, bool dealerHand, const char* key,
                                                 std::vector<SuitCandidate>* candidates,
                                                 const config::CardSuitSettings& settings,
                                                 const SuitSegmenter* segmenter);

}  // namespace tallyrig::postprocess
