/*
 * Goes through a frame's cards and fills in each one's suit or wild-joker mark. matchOne settles a
 * card through a chain of early returns: joker labels, the wild emblem, a suit already present,
 * then the two suit colours, with findSuitWithExpansion doing the image work. Its status word and
 * the recorded attempts are kept only when details are asked for.
 */
#include "recognition/postprocess/suit_matching.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "recognition/postprocess/suit_template_match.h"

namespace tallyrig::postprocess {
namespace {

using Clock = std::chrono::steady_clock;

bool isDealerHandCard(const CardDetection& card, const config::CardSuitSettings& settings) {
  if (!settings.dealer_hand_scan_right) return false;
  if (card.source_area_type && *card.source_area_type == "dealer_hand") return true;
  // Matches by prefix, so "dealer_hand_2" counts too; 11 is the length of "dealer_hand".
  return card.source_region_id && card.source_region_id->size() >= 11 &&
         card.source_region_id->rfind("dealer_hand", 0) == 0;
}

// Decides one card; answers its status word.
std::string matchOne(const FrameInput& frame, CardDetection& card,
                     const config::CardSuitSettings& settings, std::vector<SuitCandidate>* candidates,
                     const SuitSegmenter* segmenter) {
  if (card.label == "X" || card.label == "D") return "not_applicable_joker";
  const bool dealerHand = isDealerHandCard(card, settings);
  const NormBox glyph{card.x, card.y, card.w, card.h};
  // Runs before the check for an existing suit, so a card that arrives with a suit can still turn
  // out to be a wild joker and then loses that suit.
  if (settings.wild_joker_enabled &&
      findSuitWithExpansion(frame, glyph, SuitColourMode::Emblem, dealerHand, kWildJokerKey, candidates, settings,
                            segmenter)) {
    card.wild_joker = true;
    card.suit.reset();
    return "wild_joker_matched";
  }
  if (card.suit) return "preclassified";
  if (card.label.empty() || (card.label[0] != 'R' && card.label[0] != 'B')) return "unknown";
  const bool red = card.label[0] == 'R';
  // The label's own colour goes first and the opposite one second, so a card labelled with the
  // wrong colour can still get its suit.
  for (SuitColourMode mode : {red ? SuitColourMode::Red : SuitColourMode::Black,
                              red ? SuitColourMode::Black : SuitColourMode::Red}) {
    std::optional<std::string> suit =
        findSuitWithExpansion(frame, glyph, mode, dealerHand, kSuitKey, candidates, settings, segmenter);
    if (suit) {
      card.suit = std::move(suit);
      return "suit_matched";
    }
  }
  return "unknown";
}

SuitMatchInfo infoOf(const CardDetection& card, std::string status, const config::CardSuitSettings& settings,
                     Clock::time_point start, std::vector<SuitCandidate> candidates) {
  SuitMatchInfo info;
  info.status = std::move(status);
  info.suit = card.suit;
  info.wildJoker = card.wild_joker;
  info.wildJokerEnabled = settings.wild_joker_enabled;
  info.settingsSource = settings.source;
  info.enabled = settings.enabled;
  info.maxMseExclusive = settings.max_mse_exclusive;
  // The start is taken once per matchSuits call, so the figure is the running time up to this
  // card, not this card's own cost.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  info.elapsedMs = std::max<int64_t>(elapsed, 0);
  info.candidates = std::move(candidates);
  return info;
}

}  // namespace

void matchSuits(const FrameInput& frame, std::vector<CardDetection>& detections,
                const config::CardSuitSettings& settings, bool recordSuitDetails,
                const SuitSegmenter* segmenter) {
  if (detections.empty()) return;
  const Clock::time_point start = Clock::now();
  for (CardDetection& card : detections) {
    if (!settings.enabled) {
      if (recordSuitDetails) card.suitMatch = infoOf(card, "disabled_by_preprocess_lua", settings, start, {});
      continue;
    }
    std::vector<SuitCandidate> candidates;
    // A null list tells the matching functions to record no attempts.
    std::string status = matchOne(frame, card, settings, recordSuitDetails ? &candidates : nullptr, segmenter);
    if (recordSuitDetails) card.suitMatch = infoOf(card, std::move(status), settings, start, std::move(candidates));
  }
}

}  // namespace tallyrig::postprocess
