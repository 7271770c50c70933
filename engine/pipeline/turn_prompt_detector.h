// The state machine around the capsule probe: follows the best capsule of the
// turn-prompt rectangle from frame to frame, confirms it over several frames and
// raises "Game_MyTurn_Detected" once per turn. A new entry in the played-cards history
// (or a history emptied by a new game) re-arms it for the next turn.
#pragma once

#include <cstdint>
#include <string>

#include "common/frame_input.h"
#include "common/pixel_rect.h"
#include "config/turn_prompt_config.h"
#include "pipeline/capsule_candidate.h"

namespace tallyrig::pipeline {

enum class TurnPromptState : int32_t {
  disabled = 0,
  armed = 1,
  candidate = 2,  // exactly one hit, more needed
  confirm = 3,    // more than one hit, fewer than confirmFrames
  latched = 4,    // emitted for this turn; no probing until re-armed
};

inline constexpr const char* kMyTurnEvent = "Game_MyTurn_Detected";

struct TurnPromptInput {
  bool cardsPresent = false;  // recognised cards lie in the dealer area this frame
  bool playedHistoryKnown = false;
  int32_t playedHistoryCount = 0;  // plays over all seats
};

struct TurnPromptResult {
  bool emitted = false;
  std::string event;
  std::string reason;
  int32_t state = 0;
  std::string probeSource;
  bool roiTight = false;
  PixelRect roi;     // the searched rectangle; zero when no probe ran
  PixelRect hitBox;  // the best capsule of the run at emission; zero otherwise
  double score = 0.0;
  int32_t hitCount = 0;
  bool hasCandidates = false;
  int32_t candidateCount = 0;
};

class TurnPromptDetector {
 public:
  // True when the configuration passes its range check and one of its rectangles is
  // valid; the detector is disabled otherwise. The runtime state starts over.
  bool configure(const config::TurnPromptConfig& config);
  // The runtime state starts over; the configuration stays.
  void reset();
  TurnPromptResult update(const FrameInput& frame, const TurnPromptInput& input);
  // Undoes this frame's emission after the text check rejected it: the emission does
  // not count for the cooldown, and the capsule must be confirmed again.
  void revokeDetection();

  const config::TurnPromptConfig& config() const { return config_; }
  TurnPromptState state() const { return state_; }

 private:
  struct FrameReason;

  void clearRuntime();
  void clearRun();
  void followPlayedHistory(const TurnPromptInput& input, FrameReason& reason);
  void track(const CapsuleProbeResult& probe, FrameReason& reason);
  void confirm(TurnPromptResult& result, FrameReason& reason, const std::string& probeReason);
  TurnPromptState idleState() const { return configuredValid_ ? TurnPromptState::armed : TurnPromptState::disabled; }

  config::TurnPromptConfig config_;
  bool configuredValid_ = false;
  TurnPromptState state_ = TurnPromptState::armed;
  int32_t hitCount_ = 0;
  int32_t missCount_ = 0;
  PixelRect trackedBox_;
  bool tracking_ = false;
  PixelRect bestBox_;
  double bestScore_ = 0.0;
  int32_t bestArea_ = 0;
  int32_t lastPlayedHistoryCount_ = 0;
  bool playedHistorySeen_ = false;
  bool emittedThisTurn_ = false;
  int32_t frameCounter_ = -1;
  int32_t lastEmissionFrame_ = -1;
  int32_t previousEmissionFrame_ = -1;
};

}  // namespace tallyrig::pipeline
