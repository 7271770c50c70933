// The turn-prompt state machine on drawn 640 x 360 frames (the probe works at full
// resolution there, so boxes are exact): confirmation, tracking, losing the track,
// the latch, re-arming by the played history, the cooldown and revoking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/turn_prompt_detector.h"
#include "support/synthetic_frame.h"

namespace {

using tallyrig::config::NormRect;
using tallyrig::config::TurnPromptConfig;
using tallyrig::pipeline::TurnPromptDetector;
using tallyrig::pipeline::TurnPromptInput;
using tallyrig::pipeline::TurnPromptResult;
using namespace tallyrig::testing;

// Searched rectangle 128 .. 512 x 180 .. 252; the button sits well inside it.
constexpr NormRect kPromptRect{0.2, 0.5, 0.6, 0.2};
// The button spans x 290 to 350 and y 210 to 238, which leaves 28 pixels of height and 14 pixels
// of room above the rectangle's bottom edge at 252. Moving it or the rectangle changes the
// tight-edge and overlap cases below.
constexpr int kButtonX = 290;
constexpr int kButtonY = 210;
constexpr int kButtonW = 60;
constexpr int kButtonH = 28;

SyntheticFrame buttonFrame(int x = kButtonX, int y = kButtonY) {
  SyntheticFrame frame(640, 360, kBackdropDark);
  frame.fillCapsule(x, y, kButtonW, kButtonH, kButtonOrange);
  return frame;
}

// Drawn once and shared by every test; both frames are const, so no test can change the picture
// another one sees.
const SyntheticFrame kButton = buttonFrame();
const SyntheticFrame kEmpty(640, 360, kBackdropDark);

TurnPromptConfig promptConfig() {
  TurnPromptConfig config;
  config.roi = kPromptRect;
  return config;
}

// The middle true marks the count as known. A default TurnPromptInput carries no known count,
// which the detector answers differently from a known count of 0.
TurnPromptInput history(int32_t count, bool cardsPresent = false) { return {cardsPresent, true, count}; }

// Keeps the answer of configure() beside the detector, so a test can check both whether the
// settings were accepted and how later frames behave. The inner detector is open to tests that
// call it directly, as the revoke test does.
struct Detector {
  explicit Detector(const TurnPromptConfig& config = promptConfig()) { configured = detector.configure(config); }

  TurnPromptResult feed(const SyntheticFrame& frame, const TurnPromptInput& input = {}) {
    return detector.update(frame.input(), input);
  }
  // Feeds the button until it emits; returns the emitting result.
  TurnPromptResult latch(const TurnPromptInput& input = {}) {
    TurnPromptResult result;
    // With the default settings the third frame emits. The limit of 10 turns a detector that never
    // emits into a failed expectation instead of an endless loop. The same input goes in each
    // time, so a history count passed here is already the known one when the latch closes.
    for (int i = 0; i < 10 && !result.emitted; ++i) result = feed(kButton, input);
    EXPECT_TRUE(result.emitted);
    return result;
  }

  TurnPromptDetector detector;
  bool configured = false;
};

TEST(TurnPromptDetector, AnswersDisabledUntilConfigured) {
  TurnPromptDetector detector;
  for (int i = 0; i < 2; ++i) {
    const TurnPromptResult result = detector.update(kButton.input(), {});
    EXPECT_EQ(result.state, 0);
    EXPECT_EQ(result.reason, "disabled");
  }
}

// Being configured and being enabled are separate answers: settings that are switched off are
// accepted, yet their frames read "disabled", while a missing rectangle or a confirmFrames of 0 is
// refused outright.
TEST(TurnPromptDetector, ConfigureAnswersWhetherTheSettingsCanRun) {
  struct Case {
    const char* name;
    TurnPromptConfig config;
    bool configured;
    std::string firstReason;
  };
  TurnPromptConfig noRect;
  TurnPromptConfig fallbackOnly;
  fallbackOnly.fallbackRoi = kPromptRect;
  TurnPromptConfig outOfRange = promptConfig();
  outOfRange.confirmFrames = 0;
  TurnPromptConfig switchedOff = promptConfig();
  switchedOff.enabled = false;
  for (const Case& c : {Case{"roi", promptConfig(), true, "below_confirm"}, Case{"no rectangle", noRect, false, "disabled"},
                        Case{"fallback only", fallbackOnly, true, "below_confirm"},
                        Case{"out of range", outOfRange, false, "disabled"},
                        Case{"switched off", switchedOff, true, "disabled"}}) {
    Detector detector(c.config);
    EXPECT_EQ(detector.configured, c.configured) << c.name;
    EXPECT_EQ(detector.feed(kButton).reason, c.firstReason) << c.name;
    if (c.firstReason == "disabled") {
      // A second frame with the button in view must not start a track while disabled.
      EXPECT_EQ(detector.feed(kButton).state, 0) << c.name;
    }
  }
  TurnPromptConfig fallback;
  fallback.fallbackRoi = kPromptRect;
  EXPECT_EQ(Detector(fallback).feed(kButton).probeSource, "roi_fallback");
}

TEST(TurnPromptDetector, ASteadyButtonIsConfirmedOverThreeFramesAndLatched) {
  Detector detector;
  const std::vector<std::string> reasons{"below_confirm", "confirming", "hit"};
  const std::vector<int> states{2, 3, 4};
  TurnPromptResult result;
  for (size_t i = 0; i < reasons.size(); ++i) {
    result = detector.feed(kButton);
    EXPECT_EQ(result.reason, reasons[i]) << i;
    EXPECT_EQ(result.state, states[i]) << i;
    EXPECT_EQ(result.hitCount, static_cast<int>(i) + 1);
    // Only the third hit emits; the two before it just raise the hit count.
    EXPECT_EQ(result.emitted, i == 2);
  }
  EXPECT_EQ(result.event, "Game_MyTurn_Detected");
  EXPECT_EQ(result.probeSource, "roi");
  EXPECT_EQ(result.hitBox.x, kButtonX);
  EXPECT_EQ(result.hitBox.y, kButtonY);
  EXPECT_EQ(result.hitBox.width, kButtonW);
  EXPECT_EQ(result.hitBox.height, kButtonH);
  EXPECT_GT(result.score, 0.7);
  EXPECT_EQ(result.roi.x, 128);
  EXPECT_TRUE(result.hasCandidates);
  EXPECT_EQ(result.candidateCount, 1);

  // Latched: no probe, no second event, cards in the dealer area change nothing.
  for (const TurnPromptInput& input : {TurnPromptInput{}, TurnPromptInput{true, false, 0}}) {
    result = detector.feed(kButton, input);
    EXPECT_FALSE(result.emitted);
    EXPECT_EQ(result.reason, "latched");
    EXPECT_EQ(result.state, 4);
    // An empty roi and hit box are how a result shows that the frame was not searched.
    EXPECT_EQ(result.roi.width, 0);
    EXPECT_EQ(result.hitBox.width, 0);
  }
  // The first known count changes only the reason. There is no earlier count to compare it with,
  // so the latch holds.
  EXPECT_EQ(detector.feed(kButton, history(0)).reason, "latched_played_history");
}

TEST(TurnPromptDetector, OneConfirmFrameEmitsOnTheFirstHit) {
  TurnPromptConfig config = promptConfig();
  config.confirmFrames = 1;
  Detector detector(config);
  const TurnPromptResult result = detector.feed(kButton);
  EXPECT_TRUE(result.emitted);
  EXPECT_EQ(result.state, 4);
  EXPECT_EQ(result.reason, "hit");
}

// A track outlives exactly gapFrames misses in a row. With 1, the first miss still reads
// "below_confirm", the second "track_lost" and the third "armed"; with 0 the first miss already
// loses it.
TEST(TurnPromptDetector, TheTrackSurvivesGapFramesMissesAndIsLostOnTheNext) {
  struct Case {
    int gapFrames;
    std::vector<std::string> reasonsAfterHit;  // for the missed frames that follow
  };
  for (const Case& c : {Case{1, {"below_confirm", "track_lost", "armed"}}, Case{0, {"track_lost", "armed"}},
                        Case{2, {"below_confirm", "below_confirm", "track_lost"}}}) {
    TurnPromptConfig config = promptConfig();
    config.gapFrames = c.gapFrames;
    Detector detector(config);
    EXPECT_EQ(detector.feed(kButton).reason, "below_confirm");
    for (size_t i = 0; i < c.reasonsAfterHit.size(); ++i) {
      const TurnPromptResult result = detector.feed(kEmpty);
      EXPECT_EQ(result.reason, c.reasonsAfterHit[i]) << "gap " << c.gapFrames << ", miss " << i;
      if (result.reason == "track_lost") {
        EXPECT_EQ(result.state, 1);
        EXPECT_EQ(result.hitCount, 0);
      }
    }
  }
}

// A button moved right by dx overlaps the tracked one by (60 - dx) / (60 + dx):
// exactly 0.5 at dx = 20.
TEST(TurnPromptDetector, AMovedButtonCountsAsTheSameOnlyFromTheIouThreshold) {
  // Both boxes have the same height, so only widths matter: dx 21 gives 39 / 81, about 0.48, and
  // the hit count starts again at 1, while dx 20 continues the track to 2.
  struct Case {
    int dx;
    int hitCount;
  };
  for (const Case& c : {Case{20, 2}, Case{21, 1}}) {
    Detector detector;
    detector.feed(kButton);
    const TurnPromptResult result = detector.feed(buttonFrame(kButtonX + c.dx));
    EXPECT_EQ(result.hitCount, c.hitCount) << "dx " << c.dx;
  }
}

TEST(TurnPromptDetector, ARevokedEmissionStartsNoCooldown) {
  Detector detector;
  detector.latch();
  detector.detector.revokeDetection();
  EXPECT_EQ(detector.detector.state(), tallyrig::pipeline::TurnPromptState::armed);
  EXPECT_EQ(detector.feed(kButton).reason, "below_confirm");
  EXPECT_EQ(detector.feed(kButton).reason, "confirming");
  // The third hit emits at once; had the revoked emission still counted, this frame would read
  // "cooldown" instead.
  EXPECT_TRUE(detector.feed(kButton).emitted);
}

// Emission at counted frame 2; after the re-arm the button is confirmed again at
// frame 5 but the next emission waits for frame 24 (22 counted frames later).
TEST(TurnPromptDetector, AConfirmationInsideTheCooldownWaits) {
  Detector detector;
  // Frames count from 0 here, so these are frames 0 and 1 and the emission is frame 2. Feeding
  // count 0 from the start makes it the known baseline that the step to 1 is compared with.
  for (int i = 0; i < 2; ++i) detector.feed(kButton, history(0));
  ASSERT_TRUE(detector.feed(kButton, history(0)).emitted);
  // The frame that re-arms is also searched and scores the first hit, which is why the next one
  // already reads "confirming".
  EXPECT_EQ(detector.feed(kButton, history(1)).reason, "rearmed_played_history");
  EXPECT_EQ(detector.feed(kButton, history(1)).reason, "confirming");
  // Frames 5 to 23 have enough hits but are held back in state 3. The track is kept meanwhile, so
  // frame 24 emits without confirming anew.
  for (int frame = 5; frame < 24; ++frame) {
    const TurnPromptResult result = detector.feed(kButton, history(1));
    EXPECT_EQ(result.reason, "cooldown") << frame;
    EXPECT_EQ(result.state, 3) << frame;
    EXPECT_FALSE(result.emitted) << frame;
  }
  const TurnPromptResult result = detector.feed(kButton, history(1));
  EXPECT_TRUE(result.emitted);
  EXPECT_EQ(result.reason, "hit");
}

TEST(TurnPromptDetector, ThePlayedHistoryReArmsOnANewPlayOrANewGame) {
  struct Case {
    const char* name;
    TurnPromptInput next;
    std::string reason;
    int state;
    bool probed;
  };
  // Starting from a latched count of 3, a rise or a drop to 0 re-arms, but a drop to 2 does not.
  // Cards present win over the re-arm: the state falls to armed, and the frame is not searched.
  const std::vector<Case> cases = {
      {"3 -> 2", history(2), "latched_played_history", 4, false},
      {"3 -> 0", history(0), "rearmed_played_history_zero", 2, true},
      {"3 -> 4", history(4), "rearmed_played_history", 2, true},
      {"3 -> 4 with cards", history(4, true), "cards_present", 1, false},
      {"unknown", TurnPromptInput{}, "latched", 4, false},
  };
  for (const Case& c : cases) {
    Detector detector;
    detector.latch(history(3));
    const TurnPromptResult result = detector.feed(kButton, c.next);
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_EQ(result.state, c.state) << c.name;
    EXPECT_EQ(result.roi.width > 0, c.probed) << c.name;
    EXPECT_FALSE(result.emitted) << c.name;
  }
}

TEST(TurnPromptDetector, TheFirstKnownCountNeverReArms) {
  Detector detector;
  // Latched with no known count, so the 5 that follows only sets the baseline, and its repeat is
  // no change.
  detector.latch();
  EXPECT_EQ(detector.feed(kButton, history(5)).reason, "latched_played_history");
  EXPECT_EQ(detector.feed(kButton, history(5)).reason, "latched_played_history");
}

TEST(TurnPromptDetector, ProbeOutcomesNameTheFrame) {
  Detector armed;
  EXPECT_EQ(armed.feed(kEmpty).reason, "armed");
  EXPECT_EQ(armed.feed(kEmpty).state, 1);
  // Cards present are answered before the search, even with the button in full view.
  EXPECT_EQ(armed.feed(kButton, TurnPromptInput{true, false, 0}).reason, "cards_present");

  TurnPromptConfig narrow = promptConfig();
  // The width comes to 0.0001 * 640 = 0.064 pixels, less than one. The settings are still
  // accepted, and it is the frame that answers "degenerate" rather than "disabled".
  narrow.roi = {0.5, 0.5, 0.0001, 0.2};
  EXPECT_EQ(Detector(narrow).feed(kButton).reason, "degenerate");

  // A button 5 pixels from the rectangle's bottom edge (252).
  Detector tight;
  // The top lands at 219 and the bottom at 247, still wholly inside the rectangle.
  const SyntheticFrame low = buttonFrame(kButtonX, 252 - 5 - kButtonH);
  TurnPromptResult result = tight.feed(low);
  EXPECT_TRUE(result.roiTight);
  EXPECT_EQ(result.reason, "below_confirm");
  // The tight edge replaces the reason "confirming" on the second hit but does not stop the count,
  // so the third hit still emits.
  EXPECT_EQ(tight.feed(low).reason, "roi_tight");
  EXPECT_EQ(tight.feed(low).reason, "hit");
}

}  // namespace
