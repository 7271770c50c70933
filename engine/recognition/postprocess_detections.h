// Post-processing of one frame's detector output: raw boxes become recognised cards,
// jokers are re-decided by colour on the picture the detector saw, cards found on a
// packed canvas are mapped back to the frame, and suits are matched on the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pipeline/frame_input.h"
#include "recognition/card_detection.h"
#include "recognition/detector_input_plan.h"
#include "recognition/detector_result.h"
#include "recognition/joker_check.h"
#include "scripting/card_suit_settings.h"

namespace tallyrig::engine {

struct PostprocessInput {
  preprocess::FrameInput detectorImage;  // the packed canvas in packed mode, else the frame
  preprocess::FrameInput frame;          // the frame with its block areas blacked out
  inference::DetectorResult detector;
  std::optional<preprocess::DetectorInputPlan> packedPlan;  // only when a canvas was composed
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  bool recordSuitDetails = false;
};

struct PostprocessResult {
  std::vector<postprocess::CardDetection> detections;
  bool mapped = false;  // the packed mapping ran
  uint64_t droppedByMapping = 0;
  // Raw detections dropped as unusable, plus one for each failure caught.
  uint64_t invalidDetections = 0;
  postprocess::JokerReport jokerReport;
};

// Never throws: a failure in any step ends the step with the result as it stands and
// one more invalid detection.
PostprocessResult postprocessDetections(const PostprocessInput& input,
                                        const preprocess::CardSuitSettings& settings);

}  // namespace tallyrig::engine
