// Post-processing of one frame's detector output: raw boxes become recognised cards,
// jokers are re-decided by colour on the picture the detector saw, cards found on a
// packed canvas are mapped back to the frame, and suits are matched on the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/frame_input.h"
#include "config/card_suit_settings.h"
#include "recognition/detector/detector_result.h"
#include "recognition/planning/detector_input_plan.h"
#include "recognition/postprocess/card_detection.h"
#include "recognition/postprocess/joker_check.h"

namespace tallyrig::postprocess {

struct PostprocessInput {
  FrameInput detectorImage;  // the packed canvas in packed mode, else the frame
  FrameInput frame;          // the frame with its block areas blacked out
  detector::DetectorResult detector;
  std::optional<planning::DetectorInputPlan> packedPlan;  // only when a canvas was composed
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  bool recordSuitDetails = false;
};

struct PostprocessResult {
  std::vector<CardDetection> detections;
  bool mapped = false;  // the packed mapping ran
  uint64_t droppedByMapping = 0;
  // Raw detections dropped as unusable, plus one for each failure caught.
  uint64_t invalidDetections = 0;
  JokerReport jokerReport;
};

// Never throws: a failure in any step ends the step with the result as it stands and
// one more invalid detection.
PostprocessResult postprocessDetections(const PostprocessInput& input,
                                        const config::CardSuitSettings& settings);

}  // namespace tallyrig::postprocess
