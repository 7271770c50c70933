/*
 * Compares a segmented marker with the stored templates and decides on a suit or the wild joker.
 * findSuitWithExpansion works through a short queue of search-box sizes; for each one
 * matchSuitTemplate segments the marker, lets setExpansion say whether a larger box is worth
 * trying, measures the distances and records a candidate if asked. A suit from a box that needs no
 * growth ends the search, while one from a box that does is kept as a fallback. Exceptions during
 * segmentation become a reason text with an empty grid, so they count as an attempt without a
 * marker.
 */
#include "recognition/postprocess/suit_template_match.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <typeinfo>

#include "recognition/postprocess/suit_templates.h"

namespace tallyrig::postprocess {
namespace {

// In emblem mode margin stays 0 here, and the candidate record works out its own.
struct Distances {
  double first = 0.0;   // wild emblem, hearts or spades
  double second = 0.0;  // red suits, diamonds or clubs
  double margin = 0.0;
};

double smallestDistance(const std::vector<int32_t>& grid, SuitTemplateGroup group) {
  double best = std::numeric_limits<double>::infinity();
  // The group's last index is included. A group with first above last would leave infinity, which
  // cannot fall below the limit.
  for (int index = group.first; index <= group.last; ++index) best = std::min(best, templateDistance(grid, index));
  return best;
}

std::string withoutPrefix(std::string name) {
  for (const char* prefix : {"class ", "struct "}) {
    const std::string p(prefix);
    if (name.rfind(p, 0) == 0) return name.substr(p.size());
  }
  return name;
}

std::string exceptionReason(const std::exception& error) {
  // typeid on the reference gives the thrown type, so a std::runtime_error reads
  // "exception_std::runtime_error". The demangled text is allocated with malloc, hence std::free
  // as the deleter; if demangling fails, the raw name is used.
  const char* mangled = typeid(error).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                               &std::free);
  return "exception_" + withoutPrefix(status == 0 && demangled ? demangled.get() : mangled);
}

SuitMarkerSegmentation segment(const FrameInput& frame, const NormBox& glyph, bool dealerHand,
                               SuitFactorPair factors, SuitColourMode mode,
                               const config::CardSuitSettings& settings, const SuitSegmenter* segmenter) {
  try {
    // An empty std::function counts like a null pointer, because calling it would throw
    // std::bad_function_call.
    return segmenter != nullptr && *segmenter ? (*segmenter)(frame, glyph, dealerHand, factors, mode, settings)
                                              : segmentSuitMarker(frame, glyph, dealerHand, factors, mode, settings);
  } catch (const std::exception& error) {
    SuitMarkerSegmentation failed;
    failed.reason = exceptionReason(error);
    return failed;
  } catch (...) {
    SuitMarkerSegmentation failed;
    failed.reason = "exception_unknown";
    return failed;
  }
}

SuitCandidate candidateOf(const SuitMarkerSegmentation& seg, const char* key, SuitColourMode mode, bool dealerHand,
                          SuitFactorPair factors, const config::CardSuitSettings& settings) {
  SuitCandidate c;
  c.key = key;
  c.placement = dealerHand ? "right" : "below";
  c.colourMode = colourModeName(mode);
  c.roi = seg.roi;
  c.componentBox = seg.componentBox;
  c.widthFactor = factors.width;
  c.heightFactor = factors.height;
  c.maskPixelCount = seg.maskPixelCount;
  c.componentCount = seg.componentCount;
  c.eligibleComponentCount = seg.eligibleComponentCount;
  c.selectedPixelCount = seg.selectedPixelCount;
  c.componentSelected = !seg.grid.empty();
  c.maxMseExclusive = settings.max_mse_exclusive;
  if (std::string(key) == kSuitKey) {
    c.marginThreshold = mode == SuitColourMode::Red ? settings.red_min_margin : settings.black_min_margin;
  }
  c.settingsSource = settings.source;
  c.touchedSides = seg.touchedSides;
  return c;
}

// Only sides that a larger factor would move count. The right-hand box is fixed at the glyph's
// right edge and centred in height, so its left side is ignored; the box below hangs from the
// glyph and is centred in width, so its top is ignored. A factor already at its maximum asks for
// nothing, which ends the growth.
void setExpansion(const SuitMarkerSegmentation& seg, bool dealerHand, SuitFactorPair factors,
                  const config::CardSuitSettings& settings, SuitTemplateResult& result) {
  if (!settings.boundary_expansion_enabled) return;
  const bool sideways = dealerHand ? seg.touchesRight : (seg.touchesLeft || seg.touchesRight);
  const bool lengthwise = dealerHand ? (seg.touchesTop || seg.touchesBottom) : seg.touchesBottom;
  result.expandWidth = factors.width < settings.max_width_factor && sideways;
  result.expandHeight = factors.height < settings.max_height_factor && lengthwise;
}

}  // namespace

// Mean squared difference per cell: 0 for an identical picture, 9 if every cell is off by 3. The
// grid's size is not checked here, so a caller must pass at least kSuitTemplateCells values.
double templateDistance(const std::vector<int32_t>& grid, int index) {
  const int8_t* t = kSuitTemplates.data() + static_cast<size_t>(index) * kSuitTemplateCells;
  int32_t sum = 0;
  for (int i = 0; i < kSuitTemplateCells; ++i) {
    const int32_t d = static_cast<int32_t>(t[i]) - grid[i];
    sum += d * d;
  }
  return static_cast<double>(sum) / kSuitTemplateCells;
}

std::optional<std::string> checkRedShape(const std::vector<int32_t>& grid) {
  if (grid.size() != static_cast<size_t>(kSuitGridCells)) return std::nullopt;
  // First row from the top where two neighbouring cells add up to more than 5, so a faint edge
  // cell does not count as the outline. No such row gives no answer.
  const auto topRow = [&grid](int column) -> std::optional<int> {
    for (int row = 0; row < kSuitGridSide; ++row) {
      const size_t at = static_cast<size_t>(row) * kSuitGridSide + column;
      if (grid[at] + grid[at + 1] > 5) return row;
    }
    return std::nullopt;
  };
  const std::optional<int> left = topRow(7), centre = topRow(15), right = topRow(23);
  if (!left || !centre || !right) return std::nullopt;
  // Row numbers grow downwards, so a centre that starts no higher than both sides is the notch of
  // a heart. Tops of 3, 6, 3 give hearts and 9, 3, 9 give diamonds; 3, 5, 8 fit neither and give
  // no answer. Three equal tops count as hearts.
  if (*centre >= *left && *centre >= *right) return std::string(kHearts);
  if (*centre < *left && *centre < *right) return std::string(kDiamonds);
  return std::nullopt;
}

std::optional<std::string> decideRedSuit(double heartDistance, double diamondDistance, double margin,
                                         const std::vector<int32_t>& grid,
                                         const config::CardSuitSettings& settings) {
  // The limit is exclusive: a best distance equal to it is already rejected.
  if (settings.max_mse_exclusive <= std::min(heartDistance, diamondDistance)) return std::nullopt;
  const std::string bySuitTemplate = heartDistance > diamondDistance ? kDiamonds : kHearts;
  const std::optional<std::string> byShape = checkRedShape(grid);
  // When the distances are too close, the outline alone decides, and it may give no answer. With a
  // clear margin the nearer template wins unless the outline names the other suit; an outline
  // without an answer is no objection.
  if (margin < settings.red_min_margin) return byShape;
  if (byShape && *byShape != bySuitTemplate) return std::nullopt;
  return bySuitTemplate;
}

SuitTemplateResult matchSuitTemplate(const FrameInput& frame, const NormBox& glyph,
                                     SuitColourMode mode, bool dealerHand, const char* key,
                                     std::vector<SuitCandidate>* candidates, SuitFactorPair factors,
                                     const config::CardSuitSettings& settings,
                                     const SuitSegmenter* segmenter) {
  SuitTemplateResult result;
  const SuitMarkerSegmentation seg = segment(frame, glyph, dealerHand, factors, mode, settings, segmenter);
  // Comes before the grid check, so an attempt that found no marker can still ask for a larger
  // box.
  setExpansion(seg, dealerHand, factors, settings, result);
  if (seg.grid.size() != static_cast<size_t>(kSuitGridCells)) {
    if (candidates != nullptr) {
      SuitCandidate c = candidateOf(seg, key, mode, dealerHand, factors, settings);
      c.reason = seg.reason;
      candidates->push_back(std::move(c));
    }
    return result;
  }

  const double limit = settings.max_mse_exclusive;
  Distances d;
  std::optional<std::string> reason;
  if (mode == SuitColourMode::Emblem) {
    d.first = templateDistance(seg.grid, kWildJokerTemplates.first);
    // The red suits act as rivals, and the emblem must be strictly closer than both. With a limit
    // of 40, distances 30 and 35 give the wild joker, 30 and 28 give
    // "closer_to_red_suit_template", and 50 and 60 give "template_distance".
    d.second = std::min(smallestDistance(seg.grid, kHeartTemplates), smallestDistance(seg.grid, kDiamondTemplates));
    if (d.first < limit && d.first < d.second) result.suit = kWildJokerKey;
    if (!result.suit) reason = d.first >= d.second ? "closer_to_red_suit_template" : "template_distance";
  } else {
    const bool red = mode == SuitColourMode::Red;
    // Only the black suits have separate template groups for dealer-hand cards; red uses the same
    // groups in both placements.
    const SuitTemplateGroup firstGroup = red ? kHeartTemplates : dealerHand ? kDealerSpadeTemplates : kSpadeTemplates;
    const SuitTemplateGroup secondGroup = red ? kDiamondTemplates : dealerHand ? kDealerClubTemplates : kClubTemplates;
    d.first = smallestDistance(seg.grid, firstGroup);
    d.second = smallestDistance(seg.grid, secondGroup);
    // The gap relative to the larger distance: 20 and 25 give 5 / 25 = 0.2. The floor of 1e-6
    // avoids 0 / 0 when both distances are 0.
    d.margin = std::abs(d.first - d.second) / std::max(1e-6, std::max(d.first, d.second));
    if (red) {
      result.suit = decideRedSuit(d.first, d.second, d.margin, seg.grid, settings);
    } else if (std::min(d.first, d.second) < limit && d.margin >= settings.black_min_margin) {
      result.suit = d.first > d.second ? kClubs : kSpades;
    }
    if (!result.suit) {
      // Red never reports "class_margin", because a small margin there passes the decision to the
      // outline check instead of ending it.
      reason = std::min(d.first, d.second) >= limit                  ? "template_distance"
               : !red && d.margin < settings.black_min_margin ? "class_margin"
                                                                      : "shape_conflict_or_ambiguous";
    }
  }
  // Replaces any earlier reason, even beside a found suit, because findSuitWithExpansion treats
  // that suit as provisional.
  if (result.expandWidth || result.expandHeight) reason = "component_touches_roi_boundary";

  if (candidates != nullptr) {
    SuitCandidate c = candidateOf(seg, key, mode, dealerHand, factors, settings);
    if (mode == SuitColourMode::Emblem) {
      c.bestDistance = d.first, c.competingDistance = d.second;
      c.margin = std::abs(d.first - d.second) / std::max(1e-6, std::max(d.first, d.second));
    } else {
      c.bestDistance = std::min(d.first, d.second), c.competingDistance = std::max(d.first, d.second);
      c.margin = d.margin;
    }
    c.suit = result.suit;
    c.reason = reason;
    candidates->push_back(std::move(c));
  }
  return result;
}

std::optional<std::string> findSuitWithExpansion(const FrameInput& frame, const NormBox& glyph,
                                                 SuitColourMode mode, bool dealerHand, const char* key,
                                                 std::vector<SuitCandidate>* candidates,
                                                 const config::CardSuitSettings& settings,
                                                 const SuitSegmenter* segmenter) {
  // Growth swaps a factor for its maximum, so the search has at most four distinct pairs, well
  // within this cap.
  constexpr size_t kMaxPairs = 8;
  std::vector<SuitFactorPair> queue{dealerHand ? SuitFactorPair{settings.right_width_factor, settings.right_height_factor}
                                               : SuitFactorPair{settings.below_width_factor, settings.below_height_factor}};
  const auto enqueue = [&queue](SuitFactorPair pair) {
    if (queue.size() >= kMaxPairs) return;
    if (std::find(queue.begin(), queue.end(), pair) == queue.end()) queue.push_back(pair);
  };
  std::optional<std::string> remembered;
  for (size_t next = 0; next < queue.size() && queue.size() <= kMaxPairs; ++next) {
    // Copied, because enqueue can reallocate the queue while this pair is still in use.
    const SuitFactorPair pair = queue[next];
    const SuitTemplateResult attempt =
        matchSuitTemplate(frame, glyph, mode, dealerHand, key, candidates, pair, settings, segmenter);
    if (attempt.suit && !attempt.expandWidth && !attempt.expandHeight) return attempt.suit;
    // A later provisional suit overwrites an earlier one, so the fallback comes from the last box
    // that gave a suit.
    if (attempt.suit) remembered = attempt.suit;
    // Single growth is queued before double growth. From (1.2, 1.0) with maxima 2.0 and 1.8, the
    // order is (2.0, 1.0), (1.2, 1.8), (2.0, 1.8). Duplicates are dropped by enqueue, so no size
    // is tried twice.
    if (attempt.expandWidth) enqueue({settings.max_width_factor, pair.height});
    if (attempt.expandHeight) enqueue({pair.width, settings.max_height_factor});
    if (attempt.expandWidth && attempt.expandHeight) enqueue({settings.max_width_factor, settings.max_height_factor});
  }
  return remembered;
}

}  // namespace tallyrig::postprocess
