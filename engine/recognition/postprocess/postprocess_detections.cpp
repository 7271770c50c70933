#include "recognition/postprocess/postprocess_detections.h"

#include <exception>

#include "common/log.h"
#include "recognition/postprocess/postprocess_card_building.h"
#include "recognition/postprocess/postprocess_map_packed.h"
#include "recognition/postprocess/suit_matching.h"

namespace tallyrig::postprocess {
namespace {

constexpr const char* kFunction = "tallyrig::postprocess::postprocessDetections";

void runSteps(const PostprocessInput& input, const config::CardSuitSettings& settings,
              PostprocessResult& result) {
  result.detections = buildCardDetections(
      input.detector.detections, input.detector.letterbox, &result.invalidDetections);

  // Before mapping: the joker check samples the picture the detector saw.
  reclassifyJokers(input.detectorImage, result.detections, &result.jokerReport);

  if (input.packedPlan && input.frameWidth > 0 && input.frameHeight > 0) {
    result.detections = mapPacked(result.detections, *input.packedPlan,
                                               input.frameWidth, input.frameHeight,
                                               &result.droppedByMapping);
    result.mapped = true;
  }

  if (input.frame.pixels != nullptr) {
    postprocess::matchSuits(input.frame, result.detections, settings, input.recordSuitDetails);
  }
}

}  // namespace

PostprocessResult postprocessDetections(const PostprocessInput& input,
                                        const config::CardSuitSettings& settings) {
  PostprocessResult result;
  try {
    runSteps(input, settings, result);
  } catch (const std::exception& error) {
    result.invalidDetections += 1;
    TR_LOG_WARNING(kFunction, "post-processing stopped: {}", error.what());
  } catch (...) {
    result.invalidDetections += 1;
    TR_LOG_WARNING(kFunction, "post-processing stopped by an unknown exception");
  }
  return result;
}

}  // namespace tallyrig::postprocess
