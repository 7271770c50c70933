#include "pipeline/turn_prompt_detector.h"

#include "common/box_overlap.h"
#include "config/norm_rect.h"
#include "pipeline/capsule_probe.h"

namespace tallyrig::pipeline {

// The frame's reason word. A re-arm or a lost track locks it: later steps of the
// same frame keep it, except an emission ("hit") or a "cooldown".
struct TurnPromptDetector::FrameReason {
  std::string text;
  bool locked = false;

  void set(const char* word) {
    if (!locked) text = word;
  }
  void lock(const char* word) {
    text = word;
    locked = true;
  }
};

bool TurnPromptDetector::configure(const config::TurnPromptConfig& config) {
  config_ = config;
  configuredValid_ =
      config_.isValid() && (config::isValidNormRect(config_.roi) || config::isValidNormRect(config_.fallbackRoi));
  clearRuntime();
  return configuredValid_;
}

void TurnPromptDetector::reset() { clearRuntime(); }

void TurnPromptDetector::clearRuntime() {
  state_ = idleState();
  clearRun();
  lastPlayedHistoryCount_ = 0;
  playedHistorySeen_ = false;
  frameCounter_ = -1;
  lastEmissionFrame_ = -1;
  previousEmissionFrame_ = -1;
}

// Forgets the capsule being followed and the run of hits; the tracked box itself
// stays as the last place a capsule was seen.
void TurnPromptDetector::clearRun() {
  hitCount_ = 0;
  missCount_ = 0;
  tracking_ = false;
  bestBox_ = PixelRect{};
  bestScore_ = 0.0;
  bestArea_ = 0;
  emittedThisTurn_ = false;
}

void TurnPromptDetector::revokeDetection() {
  // The rejected emission must not hold back the next one.
  if (lastEmissionFrame_ == frameCounter_) lastEmissionFrame_ = previousEmissionFrame_;
  clearRun();
  state_ = idleState();
}

void TurnPromptDetector::followPlayedHistory(const TurnPromptInput& input, FrameReason& reason) {
  if (!input.playedHistoryKnown) return;
  const int32_t count = input.playedHistoryCount;
  if (!playedHistorySeen_) {
    lastPlayedHistoryCount_ = count;
    playedHistorySeen_ = true;
    return;
  }
  if (lastPlayedHistoryCount_ > 0 && count == 0) {
    reason.lock("rearmed_played_history_zero");
  } else if (count <= lastPlayedHistoryCount_) {
    lastPlayedHistoryCount_ = count;
    return;
  } else {
    reason.lock("rearmed_played_history");
  }
  // Someone played (or a new game emptied the history): the next prompt is a new turn.
  lastPlayedHistoryCount_ = count;
  clearRun();
  state_ = TurnPromptState::armed;
}

void TurnPromptDetector::track(const CapsuleProbeResult& probe, FrameReason& reason) {
  const std::vector<CapsuleCandidate>& candidates = probe.candidates;
  const auto boxOf = [](const CapsuleCandidate& c) { return PixelRect{c.x, c.y, c.w, c.h}; };
  if (!tracking_) {
    if (candidates.empty()) return;
    const CapsuleCandidate* largest = &candidates.front();
    for (const CapsuleCandidate& candidate : candidates) {
      if (candidate.area > largest->area) largest = &candidate;
    }
    trackedBox_ = boxOf(*largest);
    tracking_ = true;
    hitCount_ = 1;
    missCount_ = 0;
    bestBox_ = trackedBox_;
    bestScore_ = largest->score;
    bestArea_ = largest->area;
    return;
  }
  const CapsuleCandidate* match = nullptr;
  double matchIou = 0.0;
  for (const CapsuleCandidate& candidate : candidates) {
    const double iou = intersectionOverUnion(boxOf(candidate), trackedBox_);
    if (iou > matchIou) {
      match = &candidate;
      matchIou = iou;
    }
  }
  if (match != nullptr && matchIou >= config_.iouThreshold) {
    ++hitCount_;
    missCount_ = 0;
    trackedBox_ = boxOf(*match);
    if (match->area > bestArea_ || (match->area == bestArea_ && match->score > bestScore_)) {
      bestBox_ = trackedBox_;
      bestScore_ = match->score;
      bestArea_ = match->area;
    }
    return;
  }
  // The track survives gapFrames missed frames in a row and is lost on the next one.
  const int32_t missedBefore = missCount_++;
  if (missedBefore < config_.gapFrames) return;
  tracking_ = false;
  state_ = TurnPromptState::armed;
  hitCount_ = 0;
  bestBox_ = PixelRect{};
  bestScore_ = 0.0;
  bestArea_ = 0;
  reason.lock("track_lost");
}

void TurnPromptDetector::confirm(TurnPromptResult& result, FrameReason& reason, const std::string& probeReason) {
  const int32_t needed = config_.confirmFrames;
  const int32_t hits = hitCount_;
  bool applyDefault = false;
  if (needed >= 2 && hits == 1) {
    state_ = TurnPromptState::candidate;
    reason.set("below_confirm");
  } else if (hits > 1 && hits < needed) {
    state_ = TurnPromptState::confirm;
    if (!reason.locked) {
      if (reason.text.empty()) {
        reason.text = "confirming";
      } else {
        applyDefault = true;
      }
    }
  } else if (hits < needed || emittedThisTurn_) {
    applyDefault = true;
  } else if (lastEmissionFrame_ < 0 || frameCounter_ - lastEmissionFrame_ >= config_.cooldownFrames) {
    result.emitted = true;
    result.event = kMyTurnEvent;
    previousEmissionFrame_ = lastEmissionFrame_;
    lastEmissionFrame_ = frameCounter_;
    emittedThisTurn_ = true;
    state_ = TurnPromptState::latched;
    result.hitBox = bestBox_;
    result.score = bestScore_;
    reason.text = "hit";
  } else {
    // Hits keep counting; the emission follows once the cooldown has passed.
    reason.text = "cooldown";
  }
  if (!applyDefault || reason.locked) return;
  if (probeReason == "degenerate") {
    reason.text = "degenerate";
  } else if (reason.text.empty()) {
    reason.text = state_ == TurnPromptState::armed && hitCount_ == 0 && !tracking_ ? "armed" : "no_candidate";
  }
}

TurnPromptResult TurnPromptDetector::update(const FrameInput& frame, const TurnPromptInput& input) {
  TurnPromptResult result;
  const bool anyRect = config::isValidNormRect(config_.roi) || config::isValidNormRect(config_.fallbackRoi);
  if (!configuredValid_ || state_ == TurnPromptState::disabled || !anyRect || !config_.enabled) {
    // Stays off until configure or reset.
    state_ = TurnPromptState::disabled;
    result.state = 0;
    result.reason = "disabled";
    return result;
  }
  ++frameCounter_;
  FrameReason reason;
  followPlayedHistory(input, reason);
  const auto finish = [&]() {
    result.state = static_cast<int32_t>(state_);
    result.hitCount = hitCount_;
    result.reason = reason.text;
    return result;
  };
  if (!reason.locked && state_ == TurnPromptState::latched) {
    reason.text = input.playedHistoryKnown ? "latched_played_history" : "latched";
    return finish();
  }
  if (input.cardsPresent) {
    // Cards in the user's own area: the prompt, if any, would be covered or mixed up.
    reason.text = "cards_present";
    return finish();
  }
  const CapsuleProbeResult probe = probeCapsules(frame, config_);
  result.probeSource = probe.source;
  result.roiTight = probe.roiTight;
  result.roi = probe.roi;
  result.hasCandidates = !probe.candidates.empty();
  result.candidateCount = static_cast<int32_t>(probe.candidates.size());
  if (probe.roiTight) reason.set("roi_tight");
  track(probe, reason);
  confirm(result, reason, probe.reason);
  return finish();
}

}  // namespace tallyrig::pipeline
